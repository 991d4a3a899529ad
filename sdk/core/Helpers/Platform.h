#pragma once
// The build platform, read from the text resource that the build writes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/core/Event.h"

namespace Quorvane {

struct Platform {
    static constexpr int32_t Unknown = 0;
    static constexpr int32_t iOS = 1;
    static constexpr int32_t tvOS = 2;
    static constexpr int32_t Android = 3;
    static constexpr int32_t Amazon = 4;
    static constexpr int32_t WSAPlayer = 5;
    static constexpr int32_t Windows = WSAPlayer;
    static constexpr int32_t macOS = 7;
    static constexpr int32_t WindowsStandalone = 8;
    static constexpr int32_t Linux = 9;
    static constexpr int32_t WebGL = 10;
    static constexpr int32_t SamsungTV = 11;
    static constexpr int32_t Switch = 12;
    static constexpr int32_t MissingPlatformFile = -2;
    static constexpr std::array<int32_t, 11> AllPlatforms = {1, 2, 4, 3, 5, 7, 8, 9, 10, 11, 12};

    static constexpr std::string_view PlatformFileResourcePath = "Core/BuildDefines/platformInfo";
    static constexpr std::string_view CoreResourcesPath = "Assets/Core/Resources/";

    // Reads the file while no code is known (a missing file is tried again
    // at the next read).
    static int32_t Current();
    static std::string CurrentPlatformName();
    static std::string GetPlatformName(int32_t code);
    // Reads the file again; a text that is not a decimal number reads as 0.
    static void ReloadCurrentPlatformFile();
    // Raised with the code each time the file is read.
    static rt::Event<int32_t>& PlatformChanged();
};

}  // namespace Quorvane
