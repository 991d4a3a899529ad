#pragma once
// Text assets shipped under data/Resources, addressed by path without
// extension ("Core/config" finds "Core/config.json").

#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Resources {
public:
    // The text of the first of path.json, .txt, .bytes, .yaml or path as
    // given; empty when none exists or the path leaves the folder.
    static std::optional<std::string> LoadText(std::string_view path);
    // The folder the paths are relative to.
    static std::string Root();
};

}  // namespace engine
