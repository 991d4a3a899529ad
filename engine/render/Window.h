#pragma once
// The game's window: portrait 540 by 960 unless told otherwise, resizable,
// with a renderer drawing into it. Only a windowed run opens one.

#include <SDL.h>

#include <memory>
#include <string>

#include "engine/input/InputSystem.h"

namespace engine {

class Renderer;

class Window {
public:
    static constexpr int kDefaultWidth = 540;
    static constexpr int kDefaultHeight = 960;

    // Starts SDL's video and opens the window; null (and why, in *error)
    // when there is no display or it cannot be made.
    static std::unique_ptr<Window> Open(const std::string& title, int width = kDefaultWidth,
                                        int height = kDefaultHeight, bool vsync = false,
                                        std::string* error = nullptr);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* Sdl() const { return window_; }
    Renderer& GetRenderer() const { return *renderer_; }
    // Makes the screen size follow the drawable size (after a resize).
    void UpdateScreenSize();
    // How this window's event coordinates map to screen pixels.
    ScreenMapping Mapping() const;

private:
    Window() = default;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
};

// Where a window of this size goes on a desktop area: centred in it, and
// scaled down, keeping its shape, when it does not fit (a portrait window
// taller than a laptop screen would otherwise lose its top edge).
SDL_Rect FitWindow(int width, int height, const SDL_Rect& usable);

// Whether a real display can be opened (not SDL's dummy or offscreen driver).
bool DisplayAvailable();

}  // namespace engine
