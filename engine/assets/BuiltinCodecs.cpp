// The value types every layer may use in data: glm vectors, quaternions and
// colours.

#include <charconv>
#include <mutex>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/assets/CodecHelpers.h"
#include "engine/assets/ValueCodec.h"
#include "engine/core/Color.h"
#include "engine/core/Math.h"

namespace engine {

using detail::WrongKind;

// Installs a reader and a writer for each type; the once_flag makes later calls do nothing. The
// lambdas treat a value as a run of floats starting at its first component, so those components
// must lie next to each other in memory.
void RegisterBuiltinCodecs() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterValueCodec<glm::vec2>(
            [](const YAML::Node& n, glm::vec2& v, ReadContext& ctx) {
                ReadFloats(n, &v.x, 2, "xy", ctx);
            },
            [](const glm::vec2& v, WriteContext&) { return WriteFloats(&v.x, 2); });
        RegisterValueCodec<glm::vec3>(
            [](const YAML::Node& n, glm::vec3& v, ReadContext& ctx) {
                ReadFloats(n, &v.x, 3, "xyz", ctx);
            },
            [](const glm::vec3& v, WriteContext&) { return WriteFloats(&v.x, 3); });
        RegisterValueCodec<glm::vec4>(
            [](const YAML::Node& n, glm::vec4& v, ReadContext& ctx) {
                ReadFloats(n, &v.x, 4, "xyzw", ctx);
            },
            [](const glm::vec4& v, WriteContext&) { return WriteFloats(&v.x, 4); });
        // Quaternions as x, y, z, w (the engine's order), or {euler: [x, y, z]} in degrees.
        RegisterValueCodec<glm::quat>(
            [](const YAML::Node& n, glm::quat& q, ReadContext& ctx) {
                if (n.IsMap() && n["euler"].IsDefined()) {
                    // The size check refuses a mapping that gives euler together with x, y, z or
                    // w, as it would be unclear which one counts.
                    if (n.size() != 1) ctx.Fail(n, "a rotation is either euler or x, y, z, w");
                    glm::vec3 e{};
                    ReadFloats(n["euler"], &e.x, 3, "xyz", ctx);
                    q = Euler(e);
                    return;
                }
                float f[4] = {0, 0, 0, 1};
                ReadFloats(n, f, 4, "xyzw", ctx);
                // The constructor takes w first while the file has it last: [0, 0, 0, 1] becomes
                // quat(1, 0, 0, 0), the identity.
                q = glm::quat(f[3], f[0], f[1], f[2]);
            },
            [](const glm::quat& q, WriteContext&) {
                // Copied by name because glm can be configured to store w first; the written order
                // stays x, y, z, w and matches the reader.
                float f[4] = {q.x, q.y, q.z, q.w};
                return WriteFloats(f, 4);
            });
        // Colours as [r, g, b(, a)], {r, g, b, a} or "#RRGGBB(AA)".
        RegisterValueCodec<Color>(
            [](const YAML::Node& n, Color& c, ReadContext& ctx) {
                // The empty test must come before [0]. In YAML such a colour needs quotes, since a
                // plain # there starts a comment.
                if (n.IsScalar() && !n.Scalar().empty() && n.Scalar()[0] == '#') {
                    const std::string& s = n.Scalar();
                    if (s.size() != 7 && s.size() != 9) WrongKind(n, "a colour #RRGGBB(AA)", ctx);
                    // Alpha starts at 1 and stays so for the six-digit form.
                    float ch[4] = {0, 0, 0, 1};
                    // Each round reads two digits after the '#': length 7 gives rounds 0 to 2,
                    // length 9 adds round 3 for alpha.
                    for (size_t i = 0; i * 2 + 1 < s.size(); ++i) {
                        unsigned v = 0;
                        auto [p, ec] =
                            std::from_chars(s.data() + 1 + i * 2, s.data() + 3 + i * 2, v, 16);
                        // The end pointer must be checked too: for "1G" from_chars succeeds after
                        // one digit and stops early.
                        if (ec != std::errc() || p != s.data() + 3 + i * 2)
                            WrongKind(n, "a colour #RRGGBB(AA)", ctx);
                        // Maps 0 to 255 onto 0 to 1, so #FF8000 gives 1, about 0.502, 0 and alpha
                        // 1.
                        ch[i] = float(v) / 255.0f;
                    }
                    c = Color(ch[0], ch[1], ch[2], ch[3]);
                    return;
                }
                float f[4] = {0, 0, 0, 1};
                // Only a list of exactly three takes this path, which leaves f[3] at 1, so the
                // colour is opaque. Mappings and other lengths go to the four-part reader.
                if (n.IsSequence() && n.size() == 3)
                    ReadFloats(n, f, 3, "rgb", ctx);
                else
                    ReadFloats(n, f, 4, "rgba", ctx);
                c = Color(f[0], f[1], f[2], f[3]);
            },
            [](const Color& c, WriteContext&) {
                // Alpha is always written, so a colour read from three parts comes back as four.
                float f[4] = {c.r, c.g, c.b, c.a};
                return WriteFloats(f, 4);
            });
    });
}

}  // namespace engine
