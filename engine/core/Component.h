#pragma once
// Component and Behaviour live with Object (they are tightly bound).
#include "engine/core/Object.h"
