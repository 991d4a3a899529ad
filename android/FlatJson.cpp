/*
 * Reads a flat JSON object into key and value texts with a small hand-written parser.
 * ParseFlatJsonMap walks the object and calls Parser for whitespace, strings and literals, all of
 * which move one shared cursor forward. A failing step records its reason and byte offset and
 * returns false, which ends the parse. The pairs are gathered aside and handed over only when the
 * whole text has been accepted.
 */
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "android/Classes.h"
#include "runtime/core/Utf.h"

namespace android {

namespace {
// 1048576 bytes; a text of exactly this size is still accepted.
constexpr size_t kMaxFileBytes = 1u << 20;

// Holds a reference to the text, which must outlive the parser. It is filled as an aggregate, so
// the order of the members matters.
struct Parser {
    const std::string& s;
    size_t i = 0;
    std::string error;

    bool Fail(const std::string& why) {
        // The first reason wins: when a helper has failed and its caller fails as well, the more
        // exact message stays. Offsets count from zero, so {"a" 1} gives "':' was expected at byte
        // 5". After a character has been consumed, the offset is the one behind it.
        if (error.empty()) error = why + " at byte " + std::to_string(i);
        return false;
    }
    // Skips just the four whitespace characters of JSON. A byte order mark is not among them, so a
    // text that starts with one is refused.
    void Space() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    }
    bool Hex4(uint32_t& v) {
        if (i + 4 > s.size()) return Fail("a cut \\u escape");
        v = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s[i++];
            // Each digit shifts the value by four bits: 00e9 gives 0, 0, 0xE and then 0xE9.
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= uint32_t(c - 'A' + 10);
            else
                return Fail("a bad \\u escape");
        }
        return true;
    }
    // Appends to `out`, so the caller passes an empty string; after a failure it may hold part of
    // the text.
    bool String(std::string& out) {
        if (i >= s.size() || s[i] != '"') return Fail("a string was expected");
        ++i;
        while (i < s.size()) {
            char c = s[i++];
            if (c == '"') return true;
            // The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 text,
            // would be negative and be taken for control characters.
            if (uint8_t(c) < 0x20) return Fail("a control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last byte leaves the loop and ends as an unterminated string.
            if (i >= s.size()) break;
            char e = s[i++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    uint32_t cp = 0;
                    if (!Hex4(cp)) return false;
                    if (cp >= 0xD800 && cp < 0xDC00) {
                        uint32_t lo = 0;
                        if (i + 2 > s.size() || s[i] != '\\' || s[i + 1] != 'u')
                            return Fail("a lone surrogate");
                        i += 2;
                        // If Hex4 failed, its own message is already recorded and stays.
                        if (!Hex4(lo) || lo < 0xDC00 || lo > 0xDFFF)
                            return Fail("a lone surrogate");
                        // Each half carries ten bits. For D83D DE00 this is 0x10000 + (0x3D << 10)
                        // + 0x200 = 0x1F600.
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        return Fail("a lone surrogate");
                    }
                    rt::AppendUtf8(out, char32_t(cp));
                    break;
                }
                default:
                    return Fail("a bad escape");
            }
        }
        return Fail("an unterminated string");
    }
    // Numbers, true, false: their text as written.
    bool Literal(std::string& out) {
        size_t start = i;
        // The cursor may stand at the end of the text, which compare accepts as an empty rest.
        // Only the word itself is consumed, so in trueX the X is refused later, where a comma or
        // brace is due.
        if (s.compare(i, 4, "true") == 0) {
            i += 4;
        } else if (s.compare(i, 5, "false") == 0) {
            i += 5;
        } else {
            if (i < s.size() && s[i] == '-') ++i;
            size_t digits = i;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
            // Words that are neither true nor false also end here, as does a minus sign without
            // digits.
            if (i == digits) return Fail("a value was expected");
            if (i < s.size() && s[i] == '.') {
                ++i;
                size_t frac = i;
                while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
                if (i == frac) return Fail("a bad number");
            }
            if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
                ++i;
                if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
                size_t exp = i;
                while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
                if (i == exp) return Fail("a bad number");
            }
        }
        // Nothing is converted, so 1.50 stays "1.50" and 1e3 stays "1e3".
        out = s.substr(start, i - start);
        return true;
    }
};
}  // namespace

bool ParseFlatJsonMap(const std::string& text,
                      std::vector<std::pair<std::string, std::string>>& out, std::string& error) {
    // Cleared before any check, so a failed call leaves `out` empty and not with old pairs.
    out.clear();
    if (text.size() > kMaxFileBytes) {
        error = "it is larger than 1 MiB (" + std::to_string(text.size()) + " bytes)";
        return false;
    }
    Parser p{text, 0, {}};
    std::vector<std::pair<std::string, std::string>> entries;
    // Wraps the parser's reason, so a Parser step must have failed before this is called.
    auto fail = [&] {
        error = "it is not a JSON object of text values: " + p.error;
        return false;
    };
    p.Space();
    if (p.i >= text.size() || text[p.i] != '{') {
        p.Fail("an object was expected");
        return fail();
    }
    ++p.i;
    p.Space();
    // The empty object is handled apart from the loop. Inside the loop a key must follow each
    // comma, so {"a":1,} is refused.
    if (p.i < text.size() && text[p.i] == '}') {
        ++p.i;
    } else {
        while (true) {
            p.Space();
            std::string key, value;
            if (!p.String(key)) return fail();
            p.Space();
            if (p.i >= text.size() || text[p.i] != ':') {
                p.Fail("':' was expected");
                return fail();
            }
            ++p.i;
            p.Space();
            // Checked before Literal, which would refuse these too but without naming the key.
            if (p.i < text.size() && (text[p.i] == '{' || text[p.i] == '[')) {
                p.Fail("a nested " + std::string(text[p.i] == '{' ? "object" : "array") +
                       " under \"" + key + "\" (the map must be flat)");
                return fail();
            }
            if (p.i < text.size() && text[p.i] == 'n') {
                p.Fail("null under \"" + key + "\"");
                return fail();
            }
            bool ok = (p.i < text.size() && text[p.i] == '"') ? p.String(value) : p.Literal(value);
            if (!ok) return fail();
            // Pairs keep the order of the text, and a repeated key gives two entries; choosing
            // between them is left to the caller.
            entries.emplace_back(std::move(key), std::move(value));
            p.Space();
            if (p.i < text.size() && text[p.i] == ',') {
                ++p.i;
                continue;
            }
            if (p.i < text.size() && text[p.i] == '}') {
                ++p.i;
                break;
            }
            p.Fail("',' or '}' was expected");
            return fail();
        }
    }
    p.Space();
    // Only whitespace may follow the closing brace, so a second object is refused.
    if (p.i != text.size()) {
        p.Fail("text after the object");
        return fail();
    }
    // On success `error` is not touched, so test the return value and not the message.
    out = std::move(entries);
    return true;
}

}  // namespace android
