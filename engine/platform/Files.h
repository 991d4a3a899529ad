#pragma once
// The one way to turn outside input into a path, and the one way to write a
// file that must survive a crash.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Joins `relative` to `root`; empty when the result would leave the root:
// an absolute path, ".." climbing out, a NUL byte, or a symbolic link inside
// the root that points outside it.
std::optional<std::filesystem::path> SafeJoin(const std::filesystem::path& root,
                                              std::string_view relative);

// Writes the bytes to a temporary file beside `file`, flushes it and renames
// it into place, so a reader sees the old content or the new, never a part.
// On failure the old file is untouched and *error says why.
bool WriteFileAtomic(const std::filesystem::path& file, std::string_view bytes,
                     std::string* error = nullptr);

// The whole file, or empty when it cannot be read.
std::optional<std::string> ReadFile(const std::filesystem::path& file);

}  // namespace engine
