// The desktop standing in for a phone's system: the window's state as the
// app's pause and focus, and Escape as the back button.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/HeadlessWorld.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/Presentation.h"

namespace {

using namespace engine;

// Writes what the app hears, in order.
class AppEvents : public Behaviour {
public:
    std::vector<std::string>* log = nullptr;
    void OnApplicationPause(bool p) override { log->push_back(p ? "pause" : "resume"); }
    void OnApplicationFocus(bool f) override { log->push_back(f ? "focus" : "blur"); }
};

TEST(DesktopApp, WindowStatesReachTheAppAsAPhoneReportsThem) {
    HeadlessWorld hw;
    std::vector<std::string> log;
    hw.GetWorld().CreateObject("Listener").AddComponent<AppEvents>()->log = &log;
    Player& p = hw.GetPlayer();
    using S = WindowState;
    struct Case {
        std::vector<S> states;
        std::vector<std::string> heard;
    } cases[] = {
        // Another window in front: focus only, the game keeps running.
        {{S::FocusLost, S::FocusGained}, {"blur", "focus"}},
        // Minimised: to the background and back (the window manager's focus
        // events around it add nothing twice).
        {{S::FocusLost, S::Minimized, S::Restored, S::FocusGained},
         {"blur", "pause", "resume", "focus"}},
        {{S::Minimized, S::FocusGained}, {"blur", "pause", "resume", "focus"}},
        {{S::Hidden, S::Shown, S::FocusGained}, {"blur", "pause", "resume", "focus"}},
        // Restoring a window that was only maximised is no resume.
        {{S::Restored}, {}},
    };
    for (const Case& c : cases) {
        log.clear();
        for (S s : c.states) ApplyWindowState(p, s);
        EXPECT_EQ(log, c.heard);
        EXPECT_FALSE(p.IsPaused());
    }
}

TEST(DesktopApp, EscapeGoesToTheLatestScreenThatTakesIt) {
    HeadlessWorld hw;
    InputSystem input;
    InputSystem::SetCurrent(&input);
    Presentation presentation(hw.GetWorld());
    ASSERT_EQ(BackButton::Of(hw.GetWorld()), &presentation.back);
    int closed = 0;
    std::vector<std::string> log;
    presentation.back.SetUnhandled([&] { ++closed; });
    Disposable menu = presentation.back.Add([&] {
        log.push_back("menu");
        return false;  // the menu lets the system close the game
    });
    bool popupOpen = true;
    Object& popupObject = hw.GetWorld().CreateObject("Popup");
    presentation.back
        .Add([&] {
            log.push_back("popup");
            return popupOpen;
        })
        .AddTo(popupObject);

    auto press = [&] {
        input.QueueKey(SDL_SCANCODE_ESCAPE, true);
        hw.Step();
        input.QueueKey(SDL_SCANCODE_ESCAPE, false);
        hw.Step();
    };
    press();
    EXPECT_EQ(log, (std::vector<std::string>{"popup"}));
    EXPECT_EQ(closed, 0);

    popupOpen = false;
    log.clear();
    press();
    EXPECT_EQ(log, (std::vector<std::string>{"popup", "menu"}));
    EXPECT_EQ(closed, 1);

    // A screen that goes takes its handler with it.
    Destroy(popupObject);
    hw.Step();
    menu.Dispose();
    log.clear();
    press();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(closed, 2);
    InputSystem::SetCurrent(nullptr);
}

}  // namespace
