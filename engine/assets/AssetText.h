#pragma once
// Reading scene, template and data asset files, which may come from outside
// (downloaded bundles, mods): bounded in size and shape, one YAML document,
// no key given twice, and a reason that says what is wrong with the file.

#include <yaml-cpp/yaml.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Bounds far beyond any real file, so a hostile one fails cleanly instead of
// eating the machine.
struct AssetLimits {
    static constexpr size_t kMaxFileBytes = size_t(8) << 20;
    static constexpr size_t kMaxNodes = 250'000;       // values in one file
    static constexpr size_t kMaxListLength = 100'000;  // entries in one list or mapping
    static constexpr size_t kMaxScalarBytes = size_t(1) << 20;
    static constexpr int kMaxNesting = 256;  // lists and mappings inside each other
};

// The whole text of a regular file of at most kMaxFileBytes. Otherwise null,
// and `reason` says why: not found, a folder, a FIFO or device, a dangling
// link, not readable, too large.
std::optional<std::string> ReadAssetText(const std::filesystem::path& file, std::string& reason);
// True when the reason ReadAssetText gave means the file is not there.
bool IsNotFound(const std::string& reason);

namespace detail {
// Parses a file's text after checking it against AssetLimits and the rules
// above; every refusal is an AssetError naming `file` and, where there is
// one, the line.
YAML::Node ParseYaml(std::string_view text, const std::string& file);
}  // namespace detail

}  // namespace engine
