/*
 * Runs a player in a desktop window and turns window events into focus and pause changes.
 * RunWindowed opens the window, builds the Presentation around its renderer, then alternates
 * between draining events and stepping the player. Window state changes pass through StateOf to
 * ApplyWindowState, while events the loop doesn't handle itself go to the input system.
 */
#include "engine/ui/Presentation.h"

#include <SDL.h>

#include <optional>

#include "engine/core/Player.h"
#include "engine/render/Window.h"

namespace engine {

void ApplyWindowState(Player& player, WindowState state) {
    switch (state) {
        case WindowState::FocusGained:
            // A window brought back from the background resumes first.
            if (player.IsPaused()) player.SetPaused(false);
            player.SetFocused(true);
            break;
        case WindowState::FocusLost:
            player.SetFocused(false);
            break;
        case WindowState::Minimized:
        case WindowState::Hidden:
            player.SetFocused(false);
            player.SetPaused(true);
            break;
        case WindowState::Restored:
        case WindowState::Shown:
            // Restored and Shown can both follow one return to the foreground; the check makes the
            // second do nothing.
            if (player.IsPaused()) player.SetPaused(false);
            break;
    }
}

namespace {
// Empty for window events that change neither focus nor visibility, which the loop then ignores.
std::optional<WindowState> StateOf(uint8_t sdlWindowEvent) {
    switch (sdlWindowEvent) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            return WindowState::FocusGained;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            return WindowState::FocusLost;
        case SDL_WINDOWEVENT_MINIMIZED:
            return WindowState::Minimized;
        case SDL_WINDOWEVENT_HIDDEN:
            return WindowState::Hidden;
        case SDL_WINDOWEVENT_RESTORED:
            return WindowState::Restored;
        case SDL_WINDOWEVENT_SHOWN:
            return WindowState::Shown;
        default:
            return std::nullopt;
    }
}
}  // namespace

int RunWindowed(Player& player, const WindowOptions& options, std::string* error) {
    auto window = Window::Open(options.title, options.width, options.height, options.vsync, error);
    if (!window) return 1;
    player.SetVSync(options.vsync);
    // Declared after the window, so it is destroyed first and its renderer pointer stays valid
    // throughout its life.
    Presentation presentation(player.GetWorld(), &window->GetRenderer());
    presentation.render.SetFrameTimeVisible(options.showFrameTime);
    presentation.back.SetUnhandled([&player] { player.Quit(); });

    int64_t frames = 0;
    while (!player.QuitRequested()) {
        SDL_Event e;
        // The queue is emptied before stepping, so a frame sees all the input that has arrived by
        // then.
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT:
                    player.Quit();
                    break;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                        window->UpdateScreenSize();
                    else if (auto state = StateOf(e.window.event))
                        ApplyWindowState(player, *state);
                    break;
                default:
                    InputSystem::Current().HandleSdlEvent(e, window->Mapping());
                    break;
            }
        }
        // A quit found among the events ends the loop without running another frame.
        if (player.QuitRequested()) break;
        if (player.IsPaused()) {
            // In the background: no frames until the window comes back.
            SDL_WaitEventTimeout(nullptr, 100);
            continue;
        }
        if (options.beforeFrame) options.beforeFrame();
        player.Step();
        // Only stepped frames count, not paused passes. With maxFrames at 3, the loop ends right
        // after the third step.
        if (options.maxFrames > 0 && ++frames >= options.maxFrames) break;
    }
    // Reaching maxFrames leaves the player running, so it is told to quit here.
    if (!player.QuitRequested()) player.Quit();
    return 0;
}

}  // namespace engine
