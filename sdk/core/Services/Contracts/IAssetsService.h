#pragma once
// Remote asset files and files shipped in the package. Its operations come
// with the assets service; the registry needs only the kind.

#include "sdk/core/Services/ICoreService.h"

namespace Quorvane::Assets {

class IAssetsService : public virtual ICoreService {};

}  // namespace Quorvane::Assets
