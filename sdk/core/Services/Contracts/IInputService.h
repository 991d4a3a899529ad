#pragma once
// The engine's input event dispatcher that the service creates. Its
// operations come with the input service.

#include "sdk/core/Services/ICoreService.h"

namespace Quorvane::Input {

class IInputService : public virtual ICoreService {};

}  // namespace Quorvane::Input
