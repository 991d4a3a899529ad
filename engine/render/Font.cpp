/*
 * Turns built-in font names into shared Font objects and opens their faces lazily. Load resolves a
 * name to a path and caches the Font without opening the file. AtSize does the opening, starting
 * SDL_ttf first through EnsureTtf, and IsValid, HasCharacter and Measure all go through it, so a
 * bad file shows up only there.
 */
#include "engine/render/Font.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "engine/core/Debug.h"

namespace engine {

bool EnsureTtf() {
    // The static initialiser runs once, so a failed start is logged once and remembered for the
    // rest of the process.
    static bool ok = [] {
        if (TTF_WasInit() || TTF_Init() == 0) return true;
        Debug::LogError(std::string("Font: SDL_ttf failed to start: ") + TTF_GetError());
        return false;
    }();
    return ok;
}

Font::~Font() {
    for (auto& kv : faces_)
        if (kv.second) TTF_CloseFont(kv.second);
}

std::string Font::ResolvePath(std::string_view name) {
    // Names the engine ships with; anything else is not a built-in font.
    if (name == "Arial.ttf" || name == "Arial" || name == "LegacyRuntime.ttf") return kBuiltinPath;
    // The other DejaVu faces by file name, for fallback chains.
    if (name.starts_with("DejaVu") && name.ends_with(".ttf") &&
        name.find_first_of("/\\") == std::string_view::npos) {
        std::string path = std::string(kDejaVuFolder) + std::string(name);
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) return path;
    }
    return {};
}

std::shared_ptr<Font> Font::Load(std::string_view name) {
    // Keyed by the name asked for, not the path: "Arial" and "Arial.ttf" give two Font objects,
    // each with its own faces. Unresolved names are not cached and are looked up again.
    static std::map<std::string, std::shared_ptr<Font>, std::less<>> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    std::string path = ResolvePath(name);
    if (path.empty()) return nullptr;
    auto font = std::make_shared<Font>();
    font->name_ = std::string(name);
    font->path_ = path;
    cache.emplace(std::string(name), font);
    return font;
}

std::shared_ptr<Font> Font::GetDefault() {
    return Load(kBuiltinName);
}

TTF_Font* Font::AtSize(int pixelSize) const {
    pixelSize = std::clamp(pixelSize, 1, 512);
    auto it = faces_.find(pixelSize);
    if (it != faces_.end()) return it->second;
    // One failed open at any size blocks further opens for this font, which keeps the log to a
    // single error. Sizes already open still work.
    if (failed_ || !EnsureTtf()) return nullptr;
    TTF_Font* face = TTF_OpenFont(path_.c_str(), pixelSize);
    if (!face) {
        failed_ = true;
        Debug::LogError("Font: cannot open " + path_ + ": " + TTF_GetError());
        return nullptr;
    }
    faces_[pixelSize] = face;
    return face;
}

bool Font::IsValid() const {
    return AtSize(16) != nullptr;
}

bool Font::HasCharacter(char32_t codePoint) const {
    TTF_Font* face = AtSize(16);
    return face && TTF_GlyphIsProvided32(face, Uint32(codePoint)) != 0;
}

glm::ivec2 Font::Measure(const std::string& text, int pixelSize) const {
    TTF_Font* face = AtSize(pixelSize);
    if (!face) return {0, 0};
    int w = 0, h = 0;
    // Empty text still has a line's height, so an empty line keeps its space.
    if (text.empty()) return {0, TTF_FontHeight(face)};
    if (TTF_SizeUTF8(face, text.c_str(), &w, &h) != 0) return {0, 0};
    return {w, h};
}

}  // namespace engine
