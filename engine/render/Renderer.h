#pragma once
// Draws into a window or into an offscreen software surface (so tests can
// check pixels without a display). Coordinates here are output pixels with
// the origin at the top left; cameras and canvases map into them.

#include <SDL.h>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/ColorUtil.h"

namespace engine {

class Font;
class Sprite;

enum class TextAlignment { Left = 0, Center = 1, Right = 2 };

struct TextImage {
    SDL_Texture* texture = nullptr;  // white glyphs; colour comes from modulation
    int width = 0;
    int height = 0;
    explicit operator bool() const { return texture != nullptr; }
};

class Renderer {
public:
    // A renderer for a window (accelerated when available, else software).
    static std::unique_ptr<Renderer> ForWindow(SDL_Window* window, bool vsync,
                                               std::string* error = nullptr);
    // An offscreen RGBA surface drawn by SDL's software renderer.
    static std::unique_ptr<Renderer> Software(int width, int height, std::string* error = nullptr);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    SDL_Renderer* Sdl() const { return renderer_; }
    SDL_Surface* Surface() const { return surface_; }  // software target only
    glm::ivec2 OutputSize() const;

    // Folder that sprite image paths are relative to; the application's data
    // folder unless set.
    void SetAssetRoot(std::string root) { assetRoot_ = std::move(root); }

    void BeginFrame(Color clear);
    void EndFrame();  // shows the frame in a window

    // A triangle list (three points per triangle) in one colour.
    void FillTriangles(const std::vector<glm::vec2>& points, Color color);
    void FillRect(glm::vec2 topLeft, glm::vec2 size, Color color);
    // Raw vertices, optionally textured.
    void DrawGeometry(const std::vector<SDL_Vertex>& vertices, SDL_Texture* texture = nullptr);

    // A sprite through a transform from its local units to output pixels.
    // Vertex colours are the sprite's own times the tint.
    void DrawSprite(Sprite& sprite, const glm::mat4& localToPixels, Color tint, bool flipX = false,
                    bool flipY = false);

    // An image under the asset root, read once; null (and one error logged)
    // when it cannot be read or the path leaves the root.
    SDL_Texture* Texture(const std::string& path, glm::ivec2* size = nullptr);
    // Rendered text, cached while it keeps being drawn.
    TextImage Text(const Font& font, int pixelSize, const std::string& text, int wrapWidth = 0,
                   TextAlignment align = TextAlignment::Left);
    // The text image with its top left at a point, tinted.
    void DrawText(const TextImage& image, glm::vec2 topLeft, Color color, float scale = 1);

    // Read-back for tests and screenshots.
    Color ReadPixel(int x, int y) const;
    bool SavePng(const std::string& path) const;

private:
    Renderer() = default;
    struct CachedTexture {
        SDL_Texture* texture = nullptr;
        glm::ivec2 size{0, 0};
    };
    struct CachedText {
        TextImage image;
        uint64_t lastUsed = 0;
    };

    SDL_Renderer* renderer_ = nullptr;
    SDL_Surface* surface_ = nullptr;
    SDL_Window* window_ = nullptr;
    std::string assetRoot_;
    std::unordered_map<std::string, CachedTexture> textures_;
    std::unordered_map<std::string, CachedText> texts_;
    uint64_t frame_ = 0;
};

}  // namespace engine
