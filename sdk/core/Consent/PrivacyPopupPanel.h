#pragma once
// The privacy popup of a windowed run: a modal panel drawn with the engine's
// UI over everything else, with the title, the text, the two policy links
// and the accept button. The device's popup class hands its requests here
// once Install has run; headless runs and tests keep its scripted answers.

#include <functional>

#include "android/Device.h"

namespace engine {
class Object;
}

namespace Quorvane::Privacy {

struct PrivacyPopupPanel {
    static constexpr const char* ObjectName = "PrivacyPopupPanel";
    // Shows the request in the current world (main thread). `closed` runs
    // once, when the accept button is clicked; the panel then goes.
    static engine::Object* Show(const android::PrivacyPopupRequest& request,
                                std::function<void()> closed);
    // Makes the device's popup show this panel (on the main thread).
    static void Install();
    static void Uninstall();
    // Only web addresses are opened: the configuration that names them can be
    // changed remotely.
    static bool IsOpenableUrl(const std::string& url);
};

}  // namespace Quorvane::Privacy
