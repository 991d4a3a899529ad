#pragma once
// The one error a bad scene, template or data asset file produces: which
// file, which line, what is wrong.

#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

class AssetError : public std::runtime_error {
public:
    // line and column count from 1; 0 when unknown. what() is one printable
    // line whatever the file name and reason hold.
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

// Outside text made fit for one message line: control characters and bytes
// that are not UTF-8 become \xNN, and what goes beyond maxBytes is cut
// (saying how long it was).
std::string Printable(std::string_view text, size_t maxBytes = 200);
// A value from a file as a message quotes it: 'value', cut to a readable length.
std::string Echo(std::string_view value);

}  // namespace engine
