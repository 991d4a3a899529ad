#pragma once
// The dependency order lives with the other list helpers.

#include "sdk/core/Helpers/ExtensionMethods.h"
