// Invariant number text for scalars, and the float tuples vectors are made of.

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/assets/CodecHelpers.h"
#include "engine/assets/ValueCodec.h"

namespace engine {

using detail::ReadNumber;
using detail::ScalarOf;
using detail::WrongKind;

// Matches the infinity and NaN spellings by hand, then needs the whole text to be one finite
// number: "1.5x" stops at the x and fails, "1e999" is out of range and fails, and isfinite turns
// away other spellings from_chars knows, such as "infinity". `out` may have been written even when
// the result is false.
bool ParseFloat(std::string_view s, double& out) {
    if (s.empty()) return false;
    if (s == ".inf" || s == ".Inf" || s == "+.inf" || s == "inf") {
        out = std::numeric_limits<double>::infinity();
        return true;
    }
    if (s == "-.inf" || s == "-.Inf" || s == "-inf") {
        out = -std::numeric_limits<double>::infinity();
        return true;
    }
    if (s == ".nan" || s == ".NaN" || s == "nan") {
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    // from_chars takes no leading plus, so it is cut off first.
    if (s.front() == '+') s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

bool ParseInt(std::string_view s, int64_t& out) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

bool ParseUInt(std::string_view s, uint64_t& out) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '-') return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// Gives the shortest text that reads back to the same value. With `single` the value becomes a
// float first, so 0.1f prints as "0.1" and not as "0.10000000149011612".
std::string FormatFloat(double v, bool single) {
    if (std::isnan(v)) return ".nan";
    if (std::isinf(v)) return v > 0 ? ".inf" : "-.inf";
    char buf[64];
    auto r = single ? std::to_chars(buf, buf + sizeof buf, float(v))
                    : std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// `names` holds one letter per slot: with "xyz" the key y sits at offset 1 and fills out[1]. A
// list must have exactly `count` entries, while a mapping sets just the components it names and
// leaves the rest of `out` as the caller had it.
void ReadFloats(const YAML::Node& n, float* out, int count, const char* names, ReadContext& ctx) {
    std::string expected = "a list of " + std::to_string(count) + " numbers";
    if (n.IsSequence()) {
        if (int(n.size()) != count) WrongKind(n, expected, ctx);
        for (int i = 0; i < count; ++i) out[i] = float(ReadNumber(n[i], ctx));
        return;
    }
    if (n.IsMap()) {
        for (auto it = n.begin(); it != n.end(); ++it) {
            const std::string& k = ScalarOf(it->first, "a component name", ctx);
            const char* hit = k.size() == 1 ? std::strchr(names, k[0]) : nullptr;
            // strchr also finds the terminating zero, so a key made of one NUL character would
            // otherwise write past the last slot.
            if (!hit || k[0] == '\0') ctx.Fail(it->first, "unknown component " + Echo(k));
            out[hit - names] = float(ReadNumber(it->second, ctx));
        }
        return;
    }
    WrongKind(n, expected, ctx);
}

YAML::Node WriteFloats(const float* in, int n) {
    YAML::Node seq(YAML::NodeType::Sequence);
    seq.SetStyle(YAML::EmitterStyle::Flow);
    for (int i = 0; i < n; ++i) seq.push_back(YAML::Node(FormatFloat(in[i], true)));
    return seq;
}

}  // namespace engine
