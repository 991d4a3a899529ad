/*
 * Picks the reflected fields that take part in JSON, checks number text, escapes strings and
 * re-indents finished JSON. The functions keep no state between calls, and GetSerializableFields
 * applies IsSerializable along the whole base chain, so field rules are changed in that one place.
 * AppendEscaped puts a backslash before each quotation mark inside a string, and PrettyPrintJson
 * relies on that to tell string content from structure.
 */
#include "sdk/core/Serialization/Json/JsonUtility.h"

#include "runtime/core/Utf.h"

#include "sdk/core/Serialization/Json/Utf8.h"

namespace Quorvane::Serialization::Json {

bool JsonUtility::IsNumberType(rt::ValueKind k) {
    for (auto n : NumberTypes)
        if (n == k) return true;
    return false;
}

// Moves one index through sign, integer part, fraction and exponent, failing where a required
// digit is absent. "-0.5e+3" passes; "", "+1", ".5" and "1." do not.
bool JsonUtility::IsValidJsonNumber(std::string_view s) {
    size_t i = 0, n = s.size();
    auto digit = [&](size_t k) { return k < n && s[k] >= '0' && s[k] <= '9'; };
    if (i < n && s[i] == '-') ++i;
    if (!digit(i)) return false;
    // A leading zero stands alone: for "01" the index stops at 1, short of the length 2, and the
    // final comparison returns false.
    if (s[i] == '0') {
        ++i;
    } else {
        while (digit(i)) ++i;
    }
    if (i < n && s[i] == '.') {
        ++i;
        if (!digit(i)) return false;
        while (digit(i)) ++i;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        if (!digit(i)) return false;
        while (digit(i)) ++i;
    }
    return i == n;
}

bool JsonUtility::EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return rt::EqualsIgnoreCase(a, b);
}

// DontSerializeToJson wins over the other markers. Otherwise a public field is in unless marked
// NonSerialized, which SerializeToJson overrides, and a non-public field has to opt in by marker.
bool JsonUtility::IsSerializable(const rt::FieldInfo& f, rt::FieldMarks ignored) {
    using M = rt::FieldMarks;
    bool take;
    if (rt::Has(f.marks, M::DontSerializeToJson)) {
        take = false;
    } else if (rt::Has(f.marks, M::Public)) {
        take = !rt::Has(f.marks, M::NonSerialized) || rt::Has(f.marks, M::SerializeToJson);
    } else {
        take = rt::Has(f.marks, M::SerializeToJson | M::EngineSerializeField);
    }
    return take && !rt::Has(f.marks, ignored);
}

// The pointers refer to the TypeInfo's own field lists and stay valid only while those do. A name
// declared in both a class and its base appears twice, the derived one first.
std::vector<const rt::FieldInfo*> JsonUtility::GetSerializableFields(const rt::TypeInfo& type,
                                                                     rt::FieldMarks ignored) {
    std::vector<const rt::FieldInfo*> out;
    for (const rt::TypeInfo* t = &type; t; t = t->base)
        for (const auto& f : t->fields)
            if (IsSerializable(f, ignored)) out.push_back(&f);
    return out;
}

namespace {
// Tests decoded non-ASCII characters. No range goes beyond 0xFFFF, a limit AppendUnicodeEscape
// needs; higher code points are copied as UTF-8.
bool NeedsUnicodeEscape(char32_t c) {
    return (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x600 && c <= 0x604) || c == 0x70F ||
           c == 0x17B4 || c == 0x17B5 || (c >= 0x200C && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202F) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
           (c >= 0xFFF0 && c <= 0xFFFF);
}

// Writes exactly four hex digits, so c must not exceed 0xFFFF; 0x1F becomes 001f after the
// backslash and the u.
void AppendUnicodeEscape(std::string& out, char32_t c) {
    static constexpr char kHex[] = "0123456789abcdef";
    char e[6] = {'\\',        'u', kHex[(c >> 12) & 15], kHex[(c >> 8) & 15], kHex[(c >> 4) & 15],
                 kHex[c & 15]};
    out.append(e, 6);
}
}  // namespace

namespace {
// Bytes copied as they stand: printable ASCII but the quotation mark and the
// backslash. Everything else takes a closer look.
struct PlainTable {
    bool plain[256] = {};
    constexpr PlainTable() {
        for (int c = 0x20; c < 0x7F; ++c) plain[c] = c != '"' && c != '\\';
    }
};
constexpr PlainTable kPlain;
}  // namespace

void JsonUtility::AppendEscaped(std::string& out, std::string_view s) {
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
        const char* run = p;
        while (p < end && kPlain.plain[uint8_t(*p)]) ++p;
        out.append(run, size_t(p - run));
        if (p == end) break;
        auto b = uint8_t(*p);
        if (b >= 0x80) {
            char32_t cp;
            // Gives 0 only for ill-formed bytes; a genuine U+FFFD in the input has length 3 and
            // takes the next branch.
            size_t n = Utf8::Decode(p, end, &cp);
            if (n == 0) {
                // Not UTF-8: each ill-formed part (as rt::DecodeUtf8 delimits
                // it, Unicode's maximal-subpart rule) becomes U+FFFD, so the
                // output is always UTF-8 JSON that a reader accepts.
                size_t pos = size_t(p - s.data());
                rt::DecodeUtf8(s, pos);
                AppendUnicodeEscape(out, 0xFFFD);
                p = s.data() + pos;
            } else if (NeedsUnicodeEscape(cp)) {
                AppendUnicodeEscape(out, cp);
                p += n;
            } else {
                out.append(p, n);
                p += n;
            }
            continue;
        }
        switch (b) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                AppendUnicodeEscape(out, b);
                break;  // other controls and DEL
        }
        ++p;
    }
}

std::string JsonUtility::PrettyPrintJson(std::string_view json) {
    std::string out;
    out.reserve(json.size() * 2);
    int level = 0;
    bool inString = false;
    auto newline = [&](int tabs) {
        out.push_back('\n');
        // Levels at or below zero, as unbalanced input can give, add no tabs; a negative count
        // cast to size_t would be huge.
        if (tabs > 0) out.append(size_t(tabs), '\t');
    };
    for (size_t i = 0; i < json.size(); ++i) {
        char c = json[i];
        switch (c) {
            case '{':
            case '[':
                out.push_back(c);
                if (!inString) newline(++level);
                break;
            case '}':
            case ']':
                // The level drops before the line break, so the closing bracket lines up with the
                // line that opened it.
                if (!inString) newline(--level);
                out.push_back(c);
                break;
            case ',':
                out.push_back(c);
                if (!inString) newline(level);
                break;
            case ':':
                out.push_back(c);
                if (!inString) out.push_back(' ');
                break;
            case '"': {
                out.push_back(c);
                size_t slashes = 0;
                // An odd number of backslashes means the quotation mark is escaped. After two of
                // them the count is even and the string ends; after one it goes on.
                for (size_t k = i; k > 0 && json[k - 1] == '\\'; --k) ++slashes;
                if (slashes % 2 == 0) inString = !inString;
                break;
            }
            default:
                out.push_back(c);
                break;
        }
    }
    return out;
}

}  // namespace Quorvane::Serialization::Json
