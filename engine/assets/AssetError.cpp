/*
 * Builds the message of an asset error and the escaping that keeps it on one printable line. The
 * constructor passes its parts to Compose, which runs the file name and the reason through
 * Printable. Printable steps through the text with Utf8Length, copying whole sequences and
 * escaping the rest byte by byte.
 */
#include "engine/assets/AssetError.h"

#include <algorithm>

namespace engine {
namespace {

// Length of the UTF-8 sequence starting at s[i], 0 when it is not one.
size_t Utf8Length(std::string_view s, size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so 2 bytes; a stray 0x80 matches
    // nothing and gives 0.
    size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return 0;
    if (n == 2 && b < 0xC2) return 0;  // overlong
    return n;
}

std::string Compose(const std::string& file, int line, int column, const std::string& reason) {
    std::string s = file.empty() ? std::string("<data>") : Printable(file, 300);
    if (line > 0) {
        s.push_back(':');
        s.append(std::to_string(line));
        if (column > 0) {
            s.push_back(':');
            s.append(std::to_string(column));
        }
    }
    s.append(": ");
    s.append(Printable(reason, 2000));
    return s;
}

}  // namespace

std::string Printable(std::string_view text, size_t maxBytes) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(std::min(text.size(), maxBytes) + 16);
    size_t i = 0;
    // The limit is tested before each step, so a sequence or escape is never split and the text
    // may pass maxBytes by up to 3 bytes.
    while (i < text.size() && out.size() < maxBytes) {
        const auto b = static_cast<unsigned char>(text[i]);
        size_t n = Utf8Length(text, i);
        if (n == 1 && b >= 0x20 && b != 0x7F) {
            out.push_back(char(b));
        } else if (n > 1) {
            out.append(text.substr(i, n));
        } else {
            // Escapes one byte only, so reading picks up again at the next: a newline becomes
            // \x0A.
            n = 1;
            out += "\\x";
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0xF]);
        }
        i += n;
    }
    if (i < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

std::string Echo(std::string_view value) {
    return "'" + Printable(value, 80) + "'";
}

// The base is built first, so Compose reads file and reason before the members move them away.
AssetError::AssetError(std::string file, int line, int column, std::string reason)
    : std::runtime_error(Compose(file, line, column, reason)),
      file_(std::move(file)),
      line_(line),
      column_(column),
      reason_(std::move(reason)) {}

}  // namespace engine
