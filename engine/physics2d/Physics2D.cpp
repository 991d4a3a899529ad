/*
 * Backs the static 2D physics interface: settings calls edit the settings record of the current
 * context, and queries go to the current PhysicsWorld2D, giving empty results when there is none.
 * The settings file is read lazily, the first time a record is fetched, so even a getter can
 * trigger the load. Changes to the layer matrix raise matrixVersion, which the physics world
 * compares at each step to know when to filter its contacts again. Loading parses into a copy and
 * commits it only at the end. The last part registers the enums and components with the type
 * registry.
 */
#include "engine/physics2d/Physics2D.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "engine/core/Debug.h"
#include "engine/core/Math.h"
#include "engine/core/RegisterTypes.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/PhysicsWorld2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/physics2d/Settings2D.h"
#include "engine/platform/AppPlatform.h"

namespace engine {

namespace {
// Declared ahead of its definition because Loaded below calls it.
bool LoadInto(detail::Physics2DSettings& target, const std::filesystem::path& file,
              std::string* error);
}  // namespace

namespace detail {
namespace {
// Each world reads the project's settings file when its settings are first used.
Physics2DSettings& Loaded(Physics2DSettings& s) {
    if (!s.loaded) {
        s.loaded = true;  // a bad file is reported once, and the defaults stand
        LoadInto(s, Physics2D::DefaultSettingsFile(), nullptr);
    }
    return s;
}
}  // namespace
// For code that knows its world, such as PhysicsWorld2D; the overload without arguments serves the
// static calls of Physics2D.
Physics2DSettings& Settings2D(World& world) {
    return Loaded(world.Context<Physics2DSettings>());
}
Physics2DSettings& Settings2D() {
    return Loaded(World::CurrentContextOrWorldless<Physics2DSettings>());
}
}  // namespace detail

namespace {

bool ValidLayer(int l) {
    return l >= 0 && l < Physics2D::kLayerCount;
}

// Logs and returns nothing, so the void setters can leave with a single return statement. A caller
// with one layer passes it twice.
void RefuseLayer(const char* what, int a, int b) {
    Debug::LogError(std::string("Physics2D.") + what + ": layers must be 0..31 (got " +
                    std::to_string(a) + ", " + std::to_string(b) + ")");
}

}  // namespace

Rigidbody2D* RaycastHit2D::Rigidbody() const {
    return collider ? collider->AttachedRigidbody() : nullptr;
}
Transform* RaycastHit2D::GetTransform() const {
    return collider ? &collider->GetTransform() : nullptr;
}

glm::vec2 Physics2D::Gravity() {
    return detail::Settings2D().gravity;
}
// An infinite or NaN component is logged and the old gravity stays. An accepted value reaches
// Box2D at the start of the next step, where Simulate copies it.
void Physics2D::SetGravity(glm::vec2 g) {
    if (!std::isfinite(g.x) || !std::isfinite(g.y)) {
        Debug::LogError("Physics2D.SetGravity: the gravity must be finite");
        return;
    }
    detail::Settings2D().gravity = g;
}

void Physics2D::SetLayerCollision(int a, int b, bool collide) {
    if (!ValidLayer(a) || !ValidLayer(b)) return RefuseLayer("SetLayerCollision", a, b);
    auto& s = detail::Settings2D();
    // Leaving early when nothing changes keeps matrixVersion still, which spares each collider a
    // needless refilter at the next step.
    if (s.Collides(a, b) == collide) return;
    if (collide) {
        // The matrix is kept symmetric: for layers 8 and 9, bit 9 of masks[8] and bit 8 of
        // masks[9] change together. With a equal to b both lines touch the same bit.
        s.masks[a] |= 1u << b;
        s.masks[b] |= 1u << a;
    } else {
        s.masks[a] &= ~(1u << b);
        s.masks[b] &= ~(1u << a);
    }
    ++s.matrixVersion;
}

bool Physics2D::GetIgnoreLayerCollision(int a, int b) {
    // Unlike the setters, a layer out of range is not logged here; the answer is simply that
    // nothing is ignored.
    if (!ValidLayer(a) || !ValidLayer(b)) return false;
    return !detail::Settings2D().Collides(a, b);
}

int Physics2D::GetLayerCollisionMask(int layer) {
    if (!ValidLayer(layer)) return 0;
    // A layer that collides with all 32 has every bit set, which reads as -1 once converted to
    // int, the same value as AllLayers.
    return int(detail::Settings2D().masks[layer]);
}

void Physics2D::SetLayerCollisionMask(int layer, int mask) {
    if (!ValidLayer(layer)) return RefuseLayer("SetLayerCollisionMask", layer, layer);
    // Goes through SetLayerCollision so that the other layers' masks follow. For layer 8 and mask
    // 3, layers 0 and 1 collide with 8, and the other 30 layers, 8 itself included, lose their bit
    // for it. The cast to unsigned keeps the shift free of sign bits.
    for (int b = 0; b < kLayerCount; ++b) SetLayerCollision(layer, b, (uint32_t(mask) >> b) & 1u);
}

void Physics2D::IgnoreCollision(Collider2D& a, Collider2D& b, bool ignore) {
    // A collider never touches itself, so there is no pair to record.
    if (&a == &b) return;
    // Both lists are written before either side is refiltered. ShouldTouch relies on this
    // symmetry: it takes an empty list on one side as proof that the pair is not ignored.
    a.SetIgnore(b, ignore);
    b.SetIgnore(a, ignore);
    a.Refilter();
    b.Refilter();
}

bool Physics2D::GetIgnoreCollision(const Collider2D& a, const Collider2D& b) {
    // Asking one side is enough, as IgnoreCollision writes both.
    return a.Ignores(b);
}

bool Physics2D::QueriesHitTriggers() {
    return detail::Settings2D().queriesHitTriggers;
}
void Physics2D::SetQueriesHitTriggers(bool hit) {
    detail::Settings2D().queriesHitTriggers = hit;
}
bool Physics2D::QueriesStartInColliders() {
    return detail::Settings2D().queriesStartInColliders;
}
void Physics2D::SetQueriesStartInColliders(bool start) {
    detail::Settings2D().queriesStartInColliders = start;
}

std::filesystem::path Physics2D::DefaultSettingsFile() {
    return std::filesystem::path(AppPlatform::DataPath()) / "ProjectSettings" / "physics2d.yaml";
}

void Physics2D::ResetSettings() {
    uint64_t version = detail::Settings2D().matrixVersion;
    detail::Settings2D() = detail::Physics2DSettings();
    detail::Settings2D().matrixVersion = version + 1;
    detail::Settings2D().loaded = true;
}

namespace {
// Returns true when the file was applied, is absent or is empty, and false after logging a fault,
// with the message copied to error when that is given. On false the target's values are as they
// were.
bool LoadInto(detail::Physics2DSettings& target, const std::filesystem::path& file,
              std::string* error) {
    auto fail = [&](const std::string& why) {
        std::string msg = "Physics2D: " + file.string() + ": " + why;
        Debug::LogError(msg);
        if (error) *error = msg;
        return false;
    };
    std::error_code ec;
    // The overload with an error code reports an inaccessible path as not being a file instead of
    // throwing.
    if (!std::filesystem::is_regular_file(file, ec)) {
        target.loaded = true;
        return true;  // no file: the current settings stand
    }
    // Parsing fills this copy, which starts from the current values, so keys missing from the file
    // keep their setting and a fault halfway leaves no partial change.
    detail::Physics2DSettings next = target;
    try {
        YAML::Node root = YAML::LoadFile(file.string());
        // An empty file parses as a null node; it counts as success with nothing to change.
        if (root.IsNull()) {
            target.loaded = true;
            return true;
        }
        if (!root.IsMap()) return fail("expected a map of settings");
        // Accepts only finite numbers, since YAML can also spell infinity and NaN. It may write to
        // out before refusing, which does no harm because the copy is then dropped.
        auto number = [](const YAML::Node& n, float& out) {
            try {
                out = n.as<float>();
            } catch (const YAML::Exception&) {
                return false;
            }
            return std::isfinite(out);
        };
        if (auto g = root["gravity"]) {
            if (!g.IsSequence() || g.size() != 2 || !number(g[0], next.gravity.x) ||
                !number(g[1], next.gravity.y))
                return fail("gravity must be two numbers, e.g. [0, -9.81]");
        }
        for (const char* key : {"queriesHitTriggers", "queriesStartInColliders"}) {
            if (auto n = root[key]) {
                bool v;
                try {
                    v = n.as<bool>();
                } catch (const YAML::Exception&) {
                    return fail(std::string(key) + " must be true or false");
                }
                (std::string(key) == "queriesHitTriggers" ? next.queriesHitTriggers
                                                          : next.queriesStartInColliders) = v;
            }
        }
        if (auto list = root["ignoreLayerCollisions"]) {
            if (!list.IsSequence()) return fail("ignoreLayerCollisions must be a list of pairs");
            // When the key is present its list replaces the whole matrix: every pair is allowed
            // first, then the listed ones are cleared. Without the key the matrix is left alone.
            for (auto& m : next.masks) m = ~0u;
            for (const auto& pair : list) {
                // The -1 defaults make every malformed entry, whether of wrong shape, wrong length
                // or not a number, fail the layer check below.
                int a = -1, b = -1;
                try {
                    if (pair.IsSequence() && pair.size() == 2) {
                        a = pair[0].as<int>();
                        b = pair[1].as<int>();
                    }
                } catch (const YAML::Exception&) {
                }
                if (!ValidLayer(a) || !ValidLayer(b))
                    return fail("each ignoreLayerCollisions entry must be two layers 0..31");
                next.masks[a] &= ~(1u << b);
                next.masks[b] &= ~(1u << a);
            }
        }
    } catch (const YAML::Exception& e) {
        return fail(std::string("unreadable: ") + e.what());
    }
    // Counted on from the target's own version, so a world that remembers the old number sees a
    // difference and refilters.
    next.matrixVersion = target.matrixVersion + 1;
    next.loaded = true;
    target = next;
    return true;
}
}  // namespace

bool Physics2D::LoadSettings(const std::filesystem::path& file, std::string* error) {
    return LoadInto(detail::Settings2D(), file, error);
}

// ---- queries ------------------------------------------------------------------

std::vector<Collider2D*> Physics2D::OverlapCircleAll(glm::vec2 point, float radius, int mask) {
    auto* w = PhysicsWorld2D::Current();
    return w ? w->OverlapCircleAll(point, radius, mask) : std::vector<Collider2D*>{};
}

Collider2D* Physics2D::OverlapCircle(glm::vec2 point, float radius, int mask) {
    auto all = OverlapCircleAll(point, radius, mask);
    // The list comes sorted by z and then by age, so its front is the collider wanted.
    return all.empty() ? nullptr : all.front();
}

Collider2D* Physics2D::OverlapPoint(glm::vec2 point, int mask) {
    auto* w = PhysicsWorld2D::Current();
    return w ? w->OverlapPoint(point, mask) : nullptr;
}

RaycastHit2D Physics2D::Raycast(glm::vec2 origin, glm::vec2 direction, float distance, int mask) {
    auto* w = PhysicsWorld2D::Current();
    if (!w) return {};
    // With the last argument true, the world shortens the ray at each hit and returns at most one
    // result.
    auto hits = w->RaycastAll(origin, direction, distance, mask, true);
    return hits.empty() ? RaycastHit2D{} : hits.front();
}

std::vector<RaycastHit2D> Physics2D::RaycastAll(glm::vec2 origin, glm::vec2 direction,
                                                float distance, int mask) {
    auto* w = PhysicsWorld2D::Current();
    return w ? w->RaycastAll(origin, direction, distance, mask, false)
             : std::vector<RaycastHit2D>{};
}

RaycastHit2D Physics2D::Linecast(glm::vec2 start, glm::vec2 end, int mask) {
    glm::vec2 d = end - start;
    float len = glm::length(d);
    // A segment without length has no direction to cast along, so it becomes a point test. Such a
    // hit keeps a zero normal, distance and fraction.
    if (len <= 0.0f) {
        // A point: only a collider containing it is hit.
        if (!QueriesStartInColliders()) return {};
        auto* c = OverlapPoint(start, mask);
        if (!c) return {};
        RaycastHit2D hit;
        hit.collider = c;
        hit.point = start;
        return hit;
    }
    // The direction is normalised and the length passed as distance, so the fraction runs along
    // the segment. From (0, 0) to (3, 4) the cast goes along (0.6, 0.8) for 5 units, and a hit at
    // distance 2.5 has fraction 0.5.
    RaycastHit2D hit = Raycast(start, d / len, len, mask);
    return hit;
}

glm::vec2 Physics2D::ClosestPoint(glm::vec2 position, const Collider2D& collider) {
    return collider.ClosestPoint(position);
}

void Physics2D::SyncTransforms() {
    if (auto* w = PhysicsWorld2D::Current()) w->SyncTransforms();
}

// ---- registration ---------------------------------------------------------------

void RegisterPhysics2DTypes() {
    // The numbers given to Values must stay equal to those of the enums. The fields are private,
    // which is why each of these classes names this function as a friend.
    auto& reg = rt::TypeRegistry::Instance();
    using M = rt::FieldMarks;
    reg.Register<RigidbodyType2D>("Engine.RigidbodyType2D", "Engine")
        .Values({{"Dynamic", 0}, {"Kinematic", 1}, {"Static", 2}});
    reg.Register<ForceMode2D>("Engine.ForceMode2D", "Engine")
        .Values({{"Force", 0}, {"Impulse", 1}});
    reg.Register<CapsuleDirection2D>("Engine.CapsuleDirection2D", "Engine")
        .Values({{"Vertical", 0}, {"Horizontal", 1}});
    RegisterComponent<Rigidbody2D>("Engine.Rigidbody2D", "Engine")
        .Base<Component>()
        .Field("bodyType", &Rigidbody2D::bodyType_, M::EngineSerializeField)
        .Field("mass", &Rigidbody2D::mass_, M::EngineSerializeField)
        .Field("drag", &Rigidbody2D::drag_, M::EngineSerializeField)
        .Field("angularDrag", &Rigidbody2D::angularDrag_, M::EngineSerializeField)
        .Field("gravityScale", &Rigidbody2D::gravityScale_, M::EngineSerializeField)
        .Field("freezeRotation", &Rigidbody2D::freezeRotation_, M::EngineSerializeField);
    RegisterComponent<Collider2D>("Engine.Collider2D", "Engine")
        .Base<Behaviour>()
        .Field("isTrigger", &Collider2D::isTrigger_, M::EngineSerializeField)
        .Field("offset", &Collider2D::offset_, M::EngineSerializeField);
    RegisterComponent<CircleCollider2D>("Engine.CircleCollider2D", "Engine")
        .Base<Collider2D>()
        .Field("radius", &CircleCollider2D::radius_, M::EngineSerializeField);
    RegisterComponent<BoxCollider2D>("Engine.BoxCollider2D", "Engine")
        .Base<Collider2D>()
        .Field("size", &BoxCollider2D::size_, M::EngineSerializeField);
    RegisterComponent<CapsuleCollider2D>("Engine.CapsuleCollider2D", "Engine")
        .Base<Collider2D>()
        .Field("size", &CapsuleCollider2D::size_, M::EngineSerializeField)
        .Field("direction", &CapsuleCollider2D::direction_, M::EngineSerializeField);
    RegisterComponent<PolygonCollider2D>("Engine.PolygonCollider2D", "Engine")
        .Base<Collider2D>()
        .Field("points", &PolygonCollider2D::points_, M::EngineSerializeField);
}

}  // namespace engine
