#pragma once
// What a run needs besides the world itself: input applied at the start of
// each frame, the UI laid out (and hit-tested by its event systems), and
// the drawing. Headless runs make one without a renderer; RunWindowed makes
// one for its window.

#include <cstdint>
#include <functional>
#include <string>

#include "engine/input/InputFrameSystem.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/BackButton.h"
#include "engine/ui/UiSystem.h"

namespace engine {

class Player;
class Renderer;

class Presentation {
public:
    explicit Presentation(World& world, Renderer* renderer = nullptr)
        : input(world), render(world, renderer), ui(world), back(world) {}

    InputFrameSystem input;
    RenderSystem render;
    UiSystem ui;
    BackButton back;
};

// What the desktop window's state means to the app, as a phone reports it:
// losing focus is focus only; being minimised or hidden is going to the
// background (focus lost, then paused); coming back resumes, then focus
// returns with the window's own focus event.
enum class WindowState { FocusGained, FocusLost, Minimized, Hidden, Restored, Shown };
void ApplyWindowState(Player& player, WindowState state);

struct WindowOptions {
    std::string title = "Wreckway";
    int width = 540;
    int height = 960;
    bool vsync = false;
    bool showFrameTime = false;  // F3 toggles it
    int64_t maxFrames = 0;       // 0: until the window closes or the player quits
    // Called before each frame (e.g. to drain the main-thread queue).
    std::function<void()> beforeFrame;
};

// Opens the window and runs the player's frame loop in it (the player should
// run on a RealClock) until the window is closed, the player quits or
// maxFrames have run; the player has quit when it returns. While the app is
// paused (minimised) no frames run, as on a phone in the background. Escape
// is the back button; a press no screen takes closes the game. Returns 0, or 1
// when no window could be opened (why in *error).
int RunWindowed(Player& player, const WindowOptions& options = {}, std::string* error = nullptr);

}  // namespace engine
