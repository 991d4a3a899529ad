#pragma once
// The one error a bad scene, template or data asset file produces: which
// file, which line, what is wrong.

#include <stdexcept>
#include <string>

namespace engine {

class AssetError : public std::runtime_error {
public:
    // line and column count from 1; 0 when unknown.
    AssetError(std::string file, int line, int column, std::string reason);

    const std::string& File() const { return file_; }
    int Line() const { return line_; }
    int Column() const { return column_; }
    const std::string& Reason() const { return reason_; }

private:
    std::string file_;
    int line_;
    int column_;
    std::string reason_;
};

}  // namespace engine
