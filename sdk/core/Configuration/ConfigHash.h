#pragma once
// The MD5 of the shipped configuration document, written at build time from
// data/Resources/Core/config.json (ConfigHash.cmake). Empty when the build had
// no document.

namespace Quorvane {

struct ConfigHash {
    static const char* const HashValue;
};

}  // namespace Quorvane
