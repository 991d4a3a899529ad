/*
 * Finds a text asset by trying the extensions in order below the data folder, with SafeJoin
 * checking each candidate before ReadFile opens it.
 */
#include "engine/platform/Resources.h"

#include <filesystem>

#include "engine/platform/AppPlatform.h"
#include "engine/platform/Files.h"

namespace engine {

std::string Resources::Root() {
    return (std::filesystem::path(AppPlatform::DataPath()) / "Resources").string();
}

std::optional<std::string> Resources::LoadText(std::string_view path) {
    if (path.empty()) return std::nullopt;
    const std::filesystem::path root = Root();
    for (const char* ext : {".json", ".txt", ".bytes", ".yaml", ""}) {
        auto file = SafeJoin(root, std::string(path) + ext);
        // A refused path ends the search; no further extension is tried.
        if (!file) return std::nullopt;
        if (auto text = ReadFile(*file)) return text;
    }
    return std::nullopt;
}

}  // namespace engine
