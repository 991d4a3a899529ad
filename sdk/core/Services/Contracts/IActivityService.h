#pragma once
// Entering and leaving an activity state (asynchronous). Its operations come
// with the activity service.

#include "sdk/core/Services/ICoreService.h"

namespace Quorvane {

class IActivityService : public virtual IAsyncCoreService {};

}  // namespace Quorvane
