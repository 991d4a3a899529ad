/*
 * Decodes PNG or JPEG bytes through SDL_image into a tightly packed RGBA buffer, from which single
 * pixels can be read.
 */
#include "engine/bundles/Texture2D.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

namespace engine {

std::shared_ptr<Texture2D> Texture2D::Decode(std::span<const uint8_t> bytes, std::string* error) {
    auto fail = [&](std::string why) -> std::shared_ptr<Texture2D> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (bytes.empty()) return fail("no image data");
    // The stream reads the caller's bytes in place, so they must outlive the decoding.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    if (!rw) return fail(SDL_GetError());
    bool png = IMG_isPNG(rw), jpg = IMG_isJPG(rw);
    if (!png && !jpg) {
        SDL_RWclose(rw);
        return fail("not a PNG or JPEG image");
    }
    // The 1 makes SDL_image close the stream, even on failure.
    SDL_Surface* loaded = IMG_Load_RW(rw, 1);
    if (!loaded) return fail(IMG_GetError());
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return fail(SDL_GetError());
    auto t = std::make_shared<Texture2D>();
    t->width_ = rgba->w;
    t->height_ = rgba->h;
    t->pixels_.resize(size_t(rgba->w) * size_t(rgba->h) * 4);
    SDL_LockSurface(rgba);
    // Copied row by row because the surface's pitch may exceed the 4 * width bytes kept here.
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(t->pixels_.data() + size_t(y) * size_t(rgba->w) * 4,
                    static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * size_t(rgba->pitch),
                    size_t(rgba->w) * 4);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return t;
}

// Outside the image the result is 0, the same as a fully transparent black pixel. With width 4,
// pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
uint32_t Texture2D::PixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    const uint8_t* p = pixels_.data() + (size_t(y) * size_t(width_) + size_t(x)) * 4;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

}  // namespace engine
