/*
 * Expands format strings with numbered items such as "{0,8:F2}" and turns single arguments into
 * text. CompositeFormatTo scans the string, copies literal stretches and hands each item to
 * FormatArg::AppendTo, which writes simple kinds straight into the output and leaves the rest to
 * ToString. ToString picks the conversion by the argument's kind, going to the number formatters,
 * EnumToString or the type registry. Malformed items and indexes out of range throw
 * FormatException.
 */
#include "runtime/format/CompositeFormat.h"

#include <cxxabi.h>
#include <algorithm>
#include <charconv>
#include <memory>
#include <typeinfo>
#include <vector>

#include "runtime/core/Exceptions.h"
#include "runtime/core/Utf.h"
#include "runtime/format/NumberFormat.h"

namespace rt {

namespace {

const char* const kBadFormat = "Input string was not in a correct format.";
const char* const kBadIndex =
    "Index (zero based) must be greater than or equal to zero and less than the size of the "
    "argument list.";

[[noreturn]] void FormatError() {
    throw FormatException(kBadFormat);
}

// Unregistered objects still get a readable dotted name.
std::string CppTypeName(const std::type_info& t) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter. If
    // demangling fails, the raw type name is used.
    std::unique_ptr<char, void (*)(void*)> p(
        abi::__cxa_demangle(t.name(), nullptr, nullptr, &status), std::free);
    std::string s = status == 0 && p ? p.get() : t.name();
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ':' && i + 1 < s.size() && s[i + 1] == ':') {
            out += '.';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string EnumNumber(int64_t v, std::string_view format) {
    return FormatInt64(v, format, Culture::Invariant());
}

}  // namespace

std::string EnumToString(const TypeInfo* type, int64_t value) {
    if (!type) return EnumNumber(value, {});
    // Without flags, a value needs an entry of its own; otherwise it prints as a number.
    if (!type->IsFlags()) {
        if (auto e = type->EnumEntryOf(value)) return e->name;
        return EnumNumber(value, {});
    }
    // Members by unsigned value, highest first: take each one whose bits are
    // all set, until nothing is left.
    std::vector<const EnumEntry*> members;
    for (const auto& e : type->enumEntries) members.push_back(&e);
    // Sorted ascending and then walked from the back. The unsigned comparison places negative
    // values among the highest. As the sort is stable, the last declared of several equal members
    // is the one taken.
    std::stable_sort(members.begin(), members.end(), [](const EnumEntry* a, const EnumEntry* b) {
        return uint64_t(a->value) < uint64_t(b->value);
    });
    uint64_t bits = uint64_t(value);
    // Zero has no bits to match, so it is handled apart: the first member of value 0 if there is
    // one, else "0".
    if (bits == 0) {
        if (!members.empty() && members.front()->value == 0) return members.front()->name;
        return "0";
    }
    std::vector<const EnumEntry*> taken;
    for (size_t k = members.size(); k-- > 0;) {
        uint64_t m = uint64_t(members[k]->value);
        if (m == 0) break;
        // With A=1, B=2, AB=3 and C=4, the value 7 takes C, then AB, and nothing is left for B or
        // A. The result is "AB, C".
        if ((bits & m) == m) {
            bits -= m;
            taken.push_back(members[k]);
        }
    }
    // A single bit without a member discards the names found so far and prints the whole value as
    // a number.
    if (bits != 0) return EnumNumber(value, {});
    std::string out;
    // Names were collected from highest to lowest, so reading backwards lists them in ascending
    // order.
    for (size_t k = taken.size(); k-- > 0;) {
        out += taken[k]->name;
        if (k) out += ", ";
    }
    return out;
}

std::string FormatArg::ToString(const Culture& c, std::string_view format) const {
    switch (kind_) {
        case Kind::Null:
            return {};
        case Kind::Bool:
            return u_.b ? "True" : "False";
        case Kind::Char: {
            std::string s;
            AppendUtf8(s, u_.c);
            return s;
        }
        case Kind::Int:
            return FormatInt64(u_.i, format, c, bytes_);
        case Kind::UInt:
            return FormatUInt64(u_.u, format, c, bytes_);
        case Kind::Float:
            return FormatSingle(u_.f, format, c);
        case Kind::Double:
            return FormatDouble(u_.d, format, c);
        case Kind::String:
            return std::string(u_.s.p, u_.s.n);
        case Kind::Enum: {
            // Only a lone D or d asks for the number; other specifiers, longer ones included, give
            // the names.
            char f = format.size() == 1 ? format[0] : 'G';
            if (f == 'D' || f == 'd') return EnumNumber(u_.i, {});
            return EnumToString(enumType_, u_.i);
        }
        case Kind::Formattable:
            return u_.fm->ToString();
        case Kind::Object: {
            if (auto t = TypeRegistry::Instance().TypeOf(*u_.o)) return t->fullName;
            return CppTypeName(typeid(*u_.o));
        }
        case Kind::StdException:
            return std::string("System.Exception: ") + u_.ex->what();
    }
    return {};
}

// Appends what ToString would return, but strings and unformatted integers skip the temporary
// string. A new kind needs handling in ToString; a case here is optional.
void FormatArg::AppendTo(std::string& out, const Culture& c, std::string_view format) const {
    switch (kind_) {
        case Kind::Null:
            return;
        case Kind::String:
            out.append(u_.s.p, u_.s.n);
            return;
        case Kind::Int:
        case Kind::UInt:
            if (format.empty()) {
                // Large enough for the 20 digits of the largest 64-bit value; the sign is written
                // separately, from the culture.
                char buf[24];
                const bool negative = kind_ == Kind::Int && u_.i < 0;
                // Negating in unsigned arithmetic also works for the smallest int64_t, whose
                // magnitude 9223372036854775808 does not fit the signed type.
                const uint64_t mag = kind_ == Kind::UInt ? u_.u
                                     : negative          ? 0 - uint64_t(u_.i)
                                                         : uint64_t(u_.i);
                auto r = std::to_chars(buf, buf + sizeof buf, mag);
                if (negative) out += c.NegativeSign();
                out.append(buf, r.ptr);
                return;
            }
            break;
        default:
            break;
    }
    out += ToString(c, format);
}

std::string CompositeFormat(const Culture& culture, std::string_view f,
                            std::span<const FormatArg> args) {
    std::string out;
    out.reserve(f.size() + 16 * args.size());
    CompositeFormatTo(out, culture, f, args);
    return out;
}

// Appends to out without clearing it. When an error is thrown partway, the text already appended
// stays there.
void CompositeFormatTo(std::string& out, const Culture& culture, std::string_view f,
                       std::span<const FormatArg> args) {
    const size_t len = f.size();
    size_t pos = 0;
    std::string specifier;
    // Each round copies literal text up to an item and then expands that item; the loop ends when
    // the text runs out.
    for (;;) {
        char ch = 0;
        while (pos < len) {
            // Plain text up to the next brace in one piece.
            size_t run = pos;
            while (run < len && f[run] != '{' && f[run] != '}') ++run;
            out.append(f.data() + pos, run - pos);
            pos = run;
            if (pos == len) break;
            ch = f[pos++];
            if (ch == '}') {
                if (pos < len && f[pos] == '}')
                    ++pos;
                else
                    FormatError();
            } else {
                if (pos < len && f[pos] == '{') {
                    ++pos;
                } else {
                    // Steps back onto a single "{", so that after the scan pos == len means the
                    // end of the text and anything else means an item.
                    --pos;
                    break;
                }
            }
            out += ch;
        }
        if (pos == len) break;

        // At "{": index, optional ",alignment", optional ":format", "}".
        ++pos;
        if (pos == len || f[pos] < '0' || f[pos] > '9') FormatError();
        size_t index = 0;
        // The bound on index stops the loop before further digits could overflow it.
        do {
            index = index * 10 + size_t(f[pos] - '0');
            if (++pos == len) FormatError();
        } while (f[pos] >= '0' && f[pos] <= '9' && index < 1000000);
        // Checked before alignment and specifier are read, so a bad index is reported ahead of
        // later mistakes in the same item.
        if (index >= args.size()) throw FormatException(kBadIndex);
        if (f[pos] == '}') {
            // The plain "{N}" that most formats are made of.
            ++pos;
            args[index].AppendTo(out, culture);
            continue;
        }

        while (pos < len && f[pos] == ' ') ++pos;
        bool left = false;
        size_t width = 0;
        if (pos < len && f[pos] == ',') {
            ++pos;
            while (pos < len && f[pos] == ' ') ++pos;
            if (pos == len) FormatError();
            if (f[pos] == '-') {
                left = true;
                if (++pos == len) FormatError();
            }
            if (f[pos] < '0' || f[pos] > '9') FormatError();
            do {
                width = width * 10 + size_t(f[pos] - '0');
                if (++pos == len) FormatError();
            } while (f[pos] >= '0' && f[pos] <= '9' && width < 1000000);
        }
        while (pos < len && f[pos] == ' ') ++pos;

        // Declared outside the loop so that its buffer is reused from item to item.
        specifier.clear();
        bool hasSpecifier = false;
        if (pos < len && f[pos] == ':') {
            hasSpecifier = true;
            ++pos;
            // Doubled braces stand for one brace inside a specifier too: "{0:a}}b}" passes "a}b".
            // A single "}" is put back for the closing check below.
            for (;;) {
                if (pos == len) FormatError();
                ch = f[pos++];
                if (ch == '{') {
                    if (pos < len && f[pos] == '{')
                        ++pos;
                    else
                        FormatError();
                } else if (ch == '}') {
                    if (pos < len && f[pos] == '}') {
                        ++pos;
                    } else {
                        --pos;
                        break;
                    }
                }
                specifier += ch;
            }
        }
        if (pos == len || f[pos] != '}') FormatError();
        ++pos;

        // Marks where this argument's text begins, so it can be measured and padded in place.
        const size_t at = out.size();
        args[index].AppendTo(out, culture,
                             hasSpecifier ? std::string_view(specifier) : std::string_view());
        if (width > 0) {
            // Alignment counts UTF-16 units, not bytes: "é" takes two bytes but one unit, so a
            // width of 3 adds two spaces. Text wider than the field is kept whole.
            size_t units = Utf16Length(std::string_view(out).substr(at));
            if (width > units) {
                if (left)
                    out.append(width - units, ' ');
                else
                    out.insert(at, width - units, ' ');
            }
        }
    }
}

}  // namespace rt
