#pragma once

#include <cstdint>

namespace Quorvane::Utility {

// The base folder of a relative path.
enum class TargetDirectory : int32_t {
    Global = 0,  // the path is used as given
    DataPath = 1,
    PersistentDataPath = 2,
    Cache = 3,            // the temporary cache folder
    StreamingAssets = 4,  // read-only files shipped inside the package
};

}  // namespace Quorvane::Utility
