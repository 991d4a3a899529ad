/*
 * Turns sprites, text and plain shapes into triangle lists for SDL and owns the textures they
 * need. A frame runs from BeginFrame, which ages the text cache and clears, through the draw calls
 * to EndFrame. Shapes are built in local units, mapped to pixels by the caller's matrix and sent
 * as coloured triangles; images and text go out as textured quads. Image textures stay cached for
 * the renderer's lifetime, while text images are dropped after a spell without use. Drawing relies
 * on blending being the resting draw mode, so code that changes it must put it back.
 */
#include "engine/render/Renderer.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Debug.h"
#include "engine/platform/AppPlatform.h"
#include "engine/platform/Files.h"
#include "engine/render/Font.h"
#include "engine/render/Geometry.h"
#include "engine/render/RegisterTypes.h"
#include "engine/render/Sprite.h"

namespace engine {

namespace {

// Text images not drawn for this many frames are freed.
constexpr uint64_t kTextKeepFrames = 120;

// The default texture coordinate is for untextured triangles, where it has no effect.
SDL_Vertex Vert(glm::vec2 p, SDL_Color c, glm::vec2 uv = {0, 0}) {
    SDL_Vertex v;
    v.position = SDL_FPoint{p.x, p.y};
    v.color = c;
    v.tex_coord = SDL_FPoint{uv.x, uv.y};
    return v;
}

// Treats p as a point at z = 0; w = 1 lets the matrix's translation apply. The resulting w is
// dropped, so the matrix must be affine, without perspective.
glm::vec2 Apply(const glm::mat4& m, glm::vec2 p) {
    glm::vec4 r = m * glm::vec4(p.x, p.y, 0, 1);
    return {r.x, r.y};
}

}  // namespace

// On failure the half-built object cleans up after itself and error, if given, receives SDL's
// message. The window is borrowed: the destructor does not destroy it.
std::unique_ptr<Renderer> Renderer::ForWindow(SDL_Window* window, bool vsync, std::string* error) {
    std::unique_ptr<Renderer> r(new Renderer());
    Uint32 flags = SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    r->renderer_ = SDL_CreateRenderer(window, -1, flags);
    if (!r->renderer_) r->renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!r->renderer_) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    // A set window_ is what makes EndFrame present; offscreen renderers leave it null.
    r->window_ = window;
    SDL_SetRenderDrawBlendMode(r->renderer_, SDL_BLENDMODE_BLEND);
    return r;
}

std::unique_ptr<Renderer> Renderer::Software(int width, int height, std::string* error) {
    std::unique_ptr<Renderer> r(new Renderer());
    // Sizes below 1 are raised to 1. The surface is stored at once, so the destructor frees it if
    // creating the renderer fails next.
    r->surface_ = SDL_CreateRGBSurfaceWithFormat(0, std::max(width, 1), std::max(height, 1), 32,
                                                 SDL_PIXELFORMAT_RGBA32);
    if (!r->surface_) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    r->renderer_ = SDL_CreateSoftwareRenderer(r->surface_);
    if (!r->renderer_) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    SDL_SetRenderDrawBlendMode(r->renderer_, SDL_BLENDMODE_BLEND);
    return r;
}

// The order matters: destroying an SDL renderer also frees its textures, so they go first while
// their handles are valid. The surface goes last because the software renderer draws into it.
Renderer::~Renderer() {
    for (auto& kv : texts_)
        if (kv.second.image.texture) SDL_DestroyTexture(kv.second.image.texture);
    for (auto& kv : textures_)
        if (kv.second.texture) SDL_DestroyTexture(kv.second.texture);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

glm::ivec2 Renderer::OutputSize() const {
    int w = 0, h = 0;
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
    return {w, h};
}

void Renderer::BeginFrame(Color clear) {
    ++frame_;
    for (auto it = texts_.begin(); it != texts_.end();) {
        // Text last used in frame 10 survives frame 130 and is freed in frame 131. A TextImage
        // holds a bare texture pointer, so callers should ask Text again each frame instead of
        // keeping one.
        if (frame_ - it->second.lastUsed > kTextKeepFrames) {
            SDL_DestroyTexture(it->second.image.texture);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
    auto c = ToSdlColor(clear);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderClear(renderer_);
}

void Renderer::EndFrame() {
    if (window_) SDL_RenderPresent(renderer_);
}

void Renderer::FillTriangles(const std::vector<glm::vec2>& points, Color color) {
    if (points.size() < 3) return;
    auto c = ToSdlColor(color);
    if (c.a == 0) return;
    std::vector<SDL_Vertex> v;
    v.reserve(points.size());
    for (auto& p : points) v.push_back(Vert(p, c));
    // Drops an incomplete last triangle: 8 points draw as 6.
    v.resize(v.size() - v.size() % 3);
    // Opaque fills need no blending, which is the slow path in software.
    SDL_SetRenderDrawBlendMode(renderer_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(renderer_, nullptr, v.data(), int(v.size()), nullptr, 0);
    // Restores the mode set at creation, which later untextured DrawGeometry calls depend on.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

void Renderer::FillRect(glm::vec2 tl, glm::vec2 size, Color color) {
    // Corners run clockwise on screen from the top left, and both triangles share the diagonal
    // from a to c.
    glm::vec2 a = tl, b = tl + glm::vec2(size.x, 0), c = tl + size, d = tl + glm::vec2(0, size.y);
    FillTriangles({a, b, c, a, c, d}, color);
}

// Leftover vertices beyond a multiple of three are ignored. With a texture, SDL takes the blend
// mode from the texture; without one, from the renderer.
void Renderer::DrawGeometry(const std::vector<SDL_Vertex>& vertices, SDL_Texture* texture) {
    if (vertices.size() < 3) return;
    SDL_RenderGeometry(renderer_, texture, vertices.data(),
                       int(vertices.size() - vertices.size() % 3), nullptr, 0);
}

// Images take the early return as one textured quad. Other shapes first become an outline in local
// units, which is then filled and edged. The sprite is not const because the loaded image's size
// is written back to it.
void Renderer::DrawSprite(Sprite& sprite, const glm::mat4& m, Color tint, bool flipX, bool flipY) {
    if (sprite.shape == SpriteShape::Image) {
        glm::ivec2 size;
        SDL_Texture* tex = Texture(sprite.texture, &size);
        if (!tex) return;
        // Stored before the bounds are asked for, so those calls see the current image's size.
        sprite.imageSize = size;
        glm::vec2 lo = sprite.BoundsMin(), hi = lo + sprite.Bounds();
        // Rect is in image pixels from the top left.
        glm::vec4 r = sprite.rect.z > 0 && sprite.rect.w > 0
                          ? sprite.rect
                          : glm::vec4(0, 0, float(size.x), float(size.y));
        // In an image 256 pixels wide, a rect starting at 64 and 32 wide gives u from 0.25 to
        // 0.375.
        float u0 = r.x / float(size.x), u1 = (r.x + r.z) / float(size.x);
        float v0 = r.y / float(size.y), v1 = (r.y + r.w) / float(size.y);
        // Swapping texture coordinates mirrors the picture while the quad stays put. The other
        // shapes flip differently, by negating their points around the local origin.
        if (flipX) std::swap(u0, u1);
        if (flipY) std::swap(v0, v1);
        auto c = ToSdlColor(tint);
        // Local y goes up, image rows go down: the top edge takes v0.
        SDL_Vertex bl = Vert(Apply(m, {lo.x, lo.y}), c, {u0, v1});
        SDL_Vertex br = Vert(Apply(m, {hi.x, lo.y}), c, {u1, v1});
        SDL_Vertex tr = Vert(Apply(m, {hi.x, hi.y}), c, {u1, v0});
        SDL_Vertex tl = Vert(Apply(m, {lo.x, hi.y}), c, {u0, v0});
        DrawGeometry({bl, br, tr, bl, tr, tl}, tex);
        return;
    }

    std::vector<glm::vec2> outline;
    switch (sprite.shape) {
        case SpriteShape::Circle: {
            // No more segments than it takes to keep the edge within a
            // third of a pixel: small circles stay cheap.
            float px = sprite.radius *
                       std::max(glm::length(glm::vec2(m[0])), glm::length(glm::vec2(m[1])));
            // About one segment per 6 pixels of circumference: a radius of 30 pixels gives 188.5 /
            // 6, rounded up to 32. The sprite's own segments value is the upper limit, raised to 8
            // so that clamp's bounds stay ordered.
            int segments = std::clamp(int(std::ceil(2 * 3.14159265f * px / 6)), 8,
                                      std::max(sprite.segments, 8));
            outline = geometry::CirclePoints(sprite.radius, segments);
            break;
        }
        case SpriteShape::Rectangle: {
            glm::vec2 lo = sprite.BoundsMin(), hi = lo + sprite.Bounds();
            outline = {{lo.x, lo.y}, {hi.x, lo.y}, {hi.x, hi.y}, {lo.x, hi.y}};
            break;
        }
        default:
            outline = sprite.points;
            break;
    }
    float sx = flipX ? -1.f : 1.f, sy = flipY ? -1.f : 1.f;
    auto place = [&](glm::vec2 p) { return Apply(m, {p.x * sx, p.y * sy}); };

    Color fill = Tint(sprite.fillColor, tint);
    Color line = Tint(sprite.outlineColor, tint);
    bool outlined = sprite.outlineWidth > 0 && line.a > 0;
    // Every triangle starts at the first point, which is right only for convex outlines. Four
    // points give two triangles; fewer than three give none.
    auto fan = [&](const std::vector<glm::vec2>& pts, Color c) {
        std::vector<glm::vec2> tris;
        tris.reserve(pts.size() * 3);
        for (size_t i = 1; i + 1 < pts.size(); ++i)
            tris.insert(tris.end(), {place(pts[0]), place(pts[i]), place(pts[i + 1])});
        FillTriangles(tris, c);
    };
    // Both colours must be opaque, since the face is painted over a full disc of the rim colour
    // and would otherwise let it show through.
    if (sprite.shape == SpriteShape::Circle && outlined && sprite.filled && fill.a >= 1 &&
        line.a >= 1) {
        // Opaque rim and face: two discs draw it with far fewer triangles
        // than a band of quads.
        float r = std::max(sprite.radius, 0.f), h = sprite.outlineWidth * 0.5f;
        int n = int(outline.size());
        fan(geometry::CirclePoints(r + h, n), line);
        // Radius 10 with outline width 2 draws a rim disc of 11 and a face disc of 9. When half
        // the width reaches the radius there is no face left to draw.
        if (r > h) fan(geometry::CirclePoints(r - h, n), fill);
        return;
    }
    if (sprite.filled) {
        if (sprite.shape == SpriteShape::Polygon) {
            // Polygons may be concave, so they are split by index instead of fanned. A degenerate
            // outline yields no indices, and FillTriangles then draws nothing.
            auto idx = geometry::Triangulate(outline);
            std::vector<glm::vec2> tris;
            tris.reserve(idx.size());
            for (int i : idx) tris.push_back(place(outline[i]));
            FillTriangles(tris, fill);
        } else {
            fan(outline, fill);  // convex
        }
    }
    // Drawn after the fill, so the inner half of the band covers its edge. The band is built
    // before the transform, so its width scales with the sprite.
    if (outlined) {
        auto band = geometry::OutlineTriangles(outline, sprite.outlineWidth);
        for (auto& p : band) p = place(p);
        FillTriangles(band, line);
    }
}

// Failed loads are cached as null too, so a bad path is tried once and not on every frame. Entries
// are keyed by the relative path alone: changing the asset root later does not reload images
// already looked up.
SDL_Texture* Renderer::Texture(const std::string& path, glm::ivec2* size) {
    auto it = textures_.find(path);
    if (it == textures_.end()) {
        CachedTexture entry;
        auto full = SafeJoin(assetRoot_.empty() ? AppPlatform::DataPath() : assetRoot_, path);
        if (!full || path.empty()) {
            Debug::LogError("Renderer: refused image path \"" + path + "\"");
        } else if (SDL_Surface* s = IMG_Load(full->c_str())) {
            entry.texture = SDL_CreateTextureFromSurface(renderer_, s);
            entry.size = {s->w, s->h};
            SDL_FreeSurface(s);
            if (entry.texture) SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
        } else {
            Debug::LogError("Renderer: cannot read image \"" + path + "\": " + IMG_GetError());
        }
        it = textures_.emplace(path, entry).first;
    }
    if (size) *size = it->second.size;
    return it->second.texture;
}

// Asking for text, not drawing it, is what refreshes lastUsed. Failures return an empty image and
// are not cached, so the next call tries again.
TextImage Renderer::Text(const Font& font, int pixelSize, const std::string& text, int wrapWidth,
                         TextAlignment align) {
    if (text.empty()) return {};
    std::string key = font.Path();
    // The key holds every input that changes the pixels; colour is absent because glyphs are
    // rendered white. The separators keep size 1 with wrap 12 apart from size 11 with wrap 2.
    key += '\x1f' + std::to_string(pixelSize) + '\x1f' + std::to_string(wrapWidth) + '\x1f' +
           std::to_string(int(align)) + '\x1f' + text;
    auto it = texts_.find(key);
    if (it != texts_.end()) {
        it->second.lastUsed = frame_;
        return it->second.image;
    }
    TTF_Font* face = font.AtSize(pixelSize);
    if (!face) return {};
    TTF_SetFontWrappedAlign(face, align == TextAlignment::Center  ? TTF_WRAPPED_ALIGN_CENTER
                                  : align == TextAlignment::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                  : TTF_WRAPPED_ALIGN_LEFT);
    // A wrap width of 0 breaks lines only at newlines; negative widths are treated as 0.
    SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(
        face, text.c_str(), SDL_Color{255, 255, 255, 255}, Uint32(std::max(wrapWidth, 0)));
    if (!s) return {};
    TextImage image;
    image.texture = SDL_CreateTextureFromSurface(renderer_, s);
    image.width = s->w;
    image.height = s->h;
    SDL_FreeSurface(s);
    if (!image.texture) return {};
    SDL_SetTextureBlendMode(image.texture, SDL_BLENDMODE_BLEND);
    texts_[key] = CachedText{image, frame_};
    return image;
}

void Renderer::DrawText(const TextImage& image, glm::vec2 tl, Color color, float scale) {
    if (!image.texture) return;
    auto c = ToSdlColor(color);
    if (c.a == 0) return;
    // Vertex colours tint the white glyphs; the texture itself is never modulated.
    float w = image.width * scale, h = image.height * scale;
    SDL_Vertex a = Vert(tl, c, {0, 0}), b = Vert(tl + glm::vec2(w, 0), c, {1, 0});
    SDL_Vertex d = Vert(tl + glm::vec2(w, h), c, {1, 1}), e = Vert(tl + glm::vec2(0, h), c, {0, 1});
    DrawGeometry({a, b, d, a, d, e}, image.texture);
}

// RGBA32 fixes the byte order in memory as red, green, blue, alpha on any machine, so the bytes
// can be read in sequence. A failed read returns the clear colour.
Color Renderer::ReadPixel(int x, int y) const {
    Uint32 px = 0;
    SDL_Rect r{x, y, 1, 1};
    if (SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_RGBA32, &px, 4) != 0)
        return Color::Clear();
    const Uint8* b = reinterpret_cast<const Uint8*>(&px);
    return ColorFromBytes(b[0], b[1], b[2], b[3]);
}

bool Renderer::SavePng(const std::string& path) const {
    auto size = OutputSize();
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, size.x, size.y, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    // The file is written only if the read-back succeeded, and the temporary surface is freed
    // either way.
    bool ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, s->pixels,
                                   s->pitch) == 0 &&
              IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace engine

namespace engine {

// The integers must match the TextAlignment enumerators in the header.
void RegisterRenderer(rt::TypeRegistry& reg) {
    reg.Register<TextAlignment>("Engine.TextAlignment", "Engine")
        .Values({{"Left", 0}, {"Center", 1}, {"Right", 2}});
}

}  // namespace engine
