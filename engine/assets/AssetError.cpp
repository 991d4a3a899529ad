#include "engine/assets/AssetError.h"

#include <string_view>

namespace engine {
namespace {
std::string Compose(const std::string& file, int line, int column, const std::string& reason) {
    std::string s;
    s.reserve(file.size() + reason.size() + 24);
    s.append(file.empty() ? std::string_view("<data>") : std::string_view(file));
    if (line > 0) {
        s.push_back(':');
        s.append(std::to_string(line));
        if (column > 0) {
            s.push_back(':');
            s.append(std::to_string(column));
        }
    }
    s.append(": ");
    s.append(reason);
    return s;
}
}  // namespace

AssetError::AssetError(std::string file, int line, int column, std::string reason)
    : std::runtime_error(Compose(file, line, column, reason)),
      file_(std::move(file)),
      line_(line),
      column_(column),
      reason_(std::move(reason)) {}

}  // namespace engine
