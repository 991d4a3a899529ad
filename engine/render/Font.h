#pragma once
// Fonts through SDL2_ttf. The engine's built-in "Arial.ttf" is DejaVu Sans
// from fonts-dejavu-core; a face is opened once per pixel size and kept.

#include <SDL_ttf.h>

#include <glm/vec2.hpp>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/core/Reflected.h"

namespace engine {

class Font : public rt::Reflected {
public:
    static constexpr const char* kBuiltinName = "Arial.ttf";
    static constexpr const char* kBuiltinPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static constexpr const char* kDejaVuFolder = "/usr/share/fonts/truetype/dejavu/";

    Font() = default;
    ~Font() override;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The built-in font, shared.
    static std::shared_ptr<Font> GetDefault();
    // A built-in font by its resource name ("Arial.ttf", or a DejaVu face's
    // file name such as "DejaVuSerif.ttf"); null for others.
    static std::shared_ptr<Font> Load(std::string_view name);
    // The file behind a built-in name, empty when there is none.
    static std::string ResolvePath(std::string_view name);

    const std::string& Name() const { return name_; }
    const std::string& Path() const { return path_; }
    // True when the face could be opened.
    bool IsValid() const;
    // Whether the face has a glyph for the code point.
    bool HasCharacter(char32_t codePoint) const;
    // The face at a pixel size (clamped to 1..512), opened on first use; null
    // when the file cannot be read.
    TTF_Font* AtSize(int pixelSize) const;
    // Width and height of one line of UTF-8 text at a pixel size.
    glm::ivec2 Measure(const std::string& text, int pixelSize) const;

private:
    std::string name_;
    std::string path_;
    mutable std::map<int, TTF_Font*> faces_;
    mutable bool failed_ = false;
};

// Opens SDL2_ttf once for the process; false when it cannot start.
bool EnsureTtf();

}  // namespace engine
