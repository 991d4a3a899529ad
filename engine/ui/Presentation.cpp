#include "engine/ui/Presentation.h"

#include <SDL.h>

#include "engine/core/Player.h"
#include "engine/render/Window.h"

namespace engine {

int RunWindowed(Player& player, const WindowOptions& options, std::string* error) {
    auto window = Window::Open(options.title, options.width, options.height, options.vsync, error);
    if (!window) return 1;
    player.SetVSync(options.vsync);
    Presentation presentation(player.GetWorld(), &window->GetRenderer());
    presentation.render.SetFrameTimeVisible(options.showFrameTime);

    int64_t frames = 0;
    while (!player.QuitRequested()) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT:
                    player.Quit();
                    break;
                case SDL_WINDOWEVENT:
                    switch (e.window.event) {
                        case SDL_WINDOWEVENT_SIZE_CHANGED:
                            window->UpdateScreenSize();
                            break;
                        case SDL_WINDOWEVENT_FOCUS_GAINED:
                            player.SetFocused(true);
                            break;
                        case SDL_WINDOWEVENT_FOCUS_LOST:
                            player.SetFocused(false);
                            break;
                        case SDL_WINDOWEVENT_MINIMIZED:
                            player.SetPaused(true);
                            break;
                        case SDL_WINDOWEVENT_RESTORED:
                            if (player.IsPaused()) player.SetPaused(false);
                            break;
                        default:
                            break;
                    }
                    break;
                default:
                    InputSystem::Current().HandleSdlEvent(e, window->Mapping());
                    break;
            }
        }
        if (player.QuitRequested()) break;
        if (options.beforeFrame) options.beforeFrame();
        player.Step();
        if (options.maxFrames > 0 && ++frames >= options.maxFrames) break;
    }
    if (!player.QuitRequested()) player.Quit();
    return 0;
}

}  // namespace engine
