/*
 * Keeps the build platform's code in one process-wide atomic and turns codes into names. Nothing
 * is read until Current() is first asked; it then goes through ReloadCurrentPlatformFile, which
 * stores the new code before raising PlatformChanged with it.
 */
#include "sdk/core/Helpers/Platform.h"

#include <atomic>
#include <climits>

#include "engine/platform/Resources.h"
#include "runtime/format/NumberParse.h"

namespace Quorvane {

namespace {
// Negative means no usable code: -1 before the first read, -2 after a read that found no resource.
std::atomic<int32_t> current{-1};
}

int32_t Platform::Current() {
    if (current.load() < 0) ReloadCurrentPlatformFile();
    return current.load();
}

std::string Platform::CurrentPlatformName() {
    return GetPlatformName(Current());
}

std::string Platform::GetPlatformName(int32_t code) {
    switch (code) {
        case iOS: return "iOS";
        case tvOS: return "tvOS";
        case Android: return "Android";
        case Amazon: return "Amazon";
        case WSAPlayer: return "WSAPlayer";
        case macOS: return "macOS";
        case WindowsStandalone: return "WindowsStandalone";
        case Linux: return "Linux";
        case WebGL: return "WebGL";
        case SamsungTV: return "SamsungTV";
        case Switch: return "Nintendo Switch";
        default: return "Unknown";
    }
}

void Platform::ReloadCurrentPlatformFile() {
    std::optional<std::string> text = engine::Resources::LoadText(PlatformFileResourcePath);
    int32_t code = MissingPlatformFile;
    if (text) {
        // Parsed as 64 bits so that an oversized number is caught, not wrapped: 3000000000 parses,
        // fails the range check and becomes 0.
        int64_t value = 0;
        code = rt::TryParseInt64(rt::TrimNumberWhite(*text), value) && value >= INT32_MIN &&
                       value <= INT32_MAX
                   ? int32_t(value)
                   : 0;
    }
    current.store(code);
    PlatformChanged().Raise(code);
}

rt::Event<int32_t>& Platform::PlatformChanged() {
    static rt::Event<int32_t> event;
    return event;
}

}  // namespace Quorvane
