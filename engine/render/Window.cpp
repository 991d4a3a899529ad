/*
 * Opens the SDL window with its renderer and keeps the Screen size in step with the drawable area.
 * Open() starts SDL video, checks for a real display, fits the window to the desktop, then creates
 * window and renderer in that order; the destructor undoes it in reverse. Window coordinates and
 * output pixels can differ on high-density displays, which Mapping() accounts for.
 */
#include "engine/render/Window.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"

namespace engine {

namespace {
bool IsHeadlessDriver(const char* name) {
    return !name || std::strcmp(name, "dummy") == 0 || std::strcmp(name, "offscreen") == 0;
}
}  // namespace

SDL_Rect FitWindow(int width, int height, const SDL_Rect& usable) {
    if (usable.w <= 0 || usable.h <= 0) return {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height};
    // The 1.0 stops small windows being enlarged. A 540 by 960 window on a 1440 by 900 area gets
    // scale 0.9375, so 506 by 900 at x offset 467.
    double scale = std::min({1.0, double(usable.w) / width, double(usable.h) / height});
    int w = std::max(1, int(width * scale)), h = std::max(1, int(height * scale));
    return {usable.x + (usable.w - w) / 2, usable.y + (usable.h - h) / 2, w, h};
}

bool DisplayAvailable() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    bool ok = !IsHeadlessDriver(SDL_GetCurrentVideoDriver()) && SDL_GetNumVideoDisplays() > 0;
    // SDL counts subsystem starts, so this undoes only the one above and leaves an open window's
    // video running.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return ok;
}

std::unique_ptr<Window> Window::Open(const std::string& title, int width, int height, bool vsync,
                                     std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<Window> {
        if (error) *error = why;
        return nullptr;
    };
    if (width <= 0 || height <= 0) return fail("window size must be positive");
    // Fingers arrive as finger events; the input layer maps the mouse itself.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return fail(std::string("cannot start video: ") + SDL_GetError());
    // Without a display SDL falls back to drawing nowhere; say so instead,
    // unless that driver was asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (IsHeadlessDriver(driver) && !SDL_getenv("SDL_VIDEODRIVER")) {
        // No Window exists yet to do this in its destructor, so this path must stop video itself.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return fail(std::string("no display (only SDL's ") + (driver ? driver : "none") +
                    " video driver)");
    }
    // From here the Window object owns the video start, so each later failure cleans up through
    // its destructor.
    std::unique_ptr<Window> w(new Window());
    SDL_Rect usable{0, 0, 0, 0};
    // A zero area makes FitWindow() keep the requested size and let SDL centre the window.
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 0, 0};
    SDL_Rect at = FitWindow(width, height, usable);
    w->window_ = SDL_CreateWindow(title.c_str(), at.x, at.y, at.w, at.h,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!w->window_) return fail(std::string("cannot open a window: ") + SDL_GetError());
    std::string why;
    w->renderer_ = Renderer::ForWindow(w->window_, vsync, &why);
    if (!w->renderer_) return fail("cannot draw into the window: " + why);
    w->UpdateScreenSize();
    return w;
}

Window::~Window() {
    // The renderer draws into the window, so it must go first.
    renderer_.reset();
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::UpdateScreenSize() {
    glm::ivec2 out = renderer_->OutputSize();
    Screen::SetSize(out.x, out.y);
}

ScreenMapping Window::Mapping() const {
    int ww = 1, wh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    glm::ivec2 out = renderer_->OutputSize();
    ScreenMapping m;
    m.screenWidth = float(out.x);
    m.screenHeight = float(out.y);
    // A window 540 wide with 1080 output pixels gives a scale of 2. A zero window size falls back
    // to 1 to avoid dividing by it.
    m.scaleX = ww > 0 ? float(out.x) / float(ww) : 1;
    m.scaleY = wh > 0 ? float(out.y) / float(wh) : 1;
    return m;
}

}  // namespace engine
