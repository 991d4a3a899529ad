#include "engine/assets/Instantiate.h"

#include <optional>
#include <unordered_map>

#include "engine/assets/ObjectCopy.h"
#include "engine/assets/ObjectData.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace engine {
namespace {

struct Pose {
    glm::vec3 position;
    glm::quat rotation;
};

World& TargetWorld(Transform* parent) {
    if (parent) return parent->GetObject().GetWorld();
    World* w = World::Current();
    if (!w) throw std::logic_error("Instantiate: no world");
    return *w;
}

// Builds from a description in one awake batch; a failure leaves nothing.
template <class BuildFn>
Object& BuildCopy(Transform* parent, bool worldSpace, const std::optional<Pose>& pose,
                  BuildFn&& buildFn) {
    World& world = TargetWorld(parent);
    detail::TreeBuild build;
    build.scene = parent ? parent->GetObject().GetScene() : &world.ActiveScene();
    Object* root = nullptr;
    {
        AwakeBatch batch(&world);
        try {
            // World-space placement builds at the root first, then reparents
            // keeping the world pose.
            Transform* buildParent = (worldSpace || pose) ? nullptr : parent;
            root = buildFn(build, buildParent);
            if (parent && buildParent != parent) root->GetTransform().SetParent(parent, true);
            if (pose) root->GetTransform().SetPositionAndRotation(pose->position, pose->rotation);
            root->SetName(root->Name() + "(Clone)");
        } catch (...) {
            detail::DestroyCreated(build);
            throw;
        }
    }
    return *root;
}

// Each template is read once, into a world of its own that nothing steps and
// under a switched-off holder so nothing in it wakes; every copy is then made
// from that prototype field by field. Templates are never freed, nor are
// their prototypes.
class Prototypes {
public:
    static Prototypes& Instance() {
        static Prototypes* shelf = new Prototypes;
        return *shelf;
    }

    const Object& Of(const Template& t) {
        // The description's identity too: a template whose load failed is
        // freed, and another may later stand at its address.
        if (auto it = built_.find(&t); it != built_.end() && it->second.root.is(t.Root()))
            if (Object* o = it->second.prototype.Get()) return *o;
        detail::TreeBuild build;
        build.scene = scene_;
        Object* root = nullptr;
        try {
            root = detail::ReadTemplateRoot(t, build, &holder_->GetTransform());
        } catch (...) {
            detail::DestroyCreated(build);
            throw;
        }
        // An unnamed root carries the template's name, as the engine names copies.
        if (!t.Root()["name"].IsDefined()) root->SetName(t.Name());
        built_[&t] = Built{t.Root(), Ref<Object>(root)};
        return *root;
    }

private:
    Prototypes() : world_(World::Unlisted{}) {
        scene_ = &world_.CreateScene("Prototypes");
        holder_ = &world_.CreateObject("Prototypes", scene_);
        holder_->SetActive(false);
    }
    World world_;
    Scene* scene_ = nullptr;
    Object* holder_ = nullptr;
    struct Built {
        YAML::Node root;
        Ref<Object> prototype;
    };
    std::unordered_map<const Template*, Built> built_;
};

Object* BuildTemplate(const Template& t, detail::TreeBuild& b, Transform* p) {
    return detail::CopyTree(Prototypes::Instance().Of(t), b, p);
}

Object* BuildCopyOf(const Object& original, detail::TreeBuild& b, Transform* p) {
    return detail::CopyTree(original, b, p);
}

}  // namespace

Object& Instantiate(const Template& t, Transform* parent, bool instantiateInWorldSpace) {
    return BuildCopy(parent, instantiateInWorldSpace, std::nullopt,
                     [&](detail::TreeBuild& b, Transform* p) { return BuildTemplate(t, b, p); });
}

Object& Instantiate(const Template& t, glm::vec3 position, glm::quat rotation, Transform* parent) {
    return BuildCopy(parent, true, Pose{position, rotation},
                     [&](detail::TreeBuild& b, Transform* p) { return BuildTemplate(t, b, p); });
}

Object& Instantiate(std::string_view templatePath, Transform* parent) {
    return Instantiate(Assets::LoadTemplate(templatePath), parent);
}

Object& Instantiate(const Object& original, Transform* parent, bool instantiateInWorldSpace) {
    // Without a parent the copy stands where the original stands in the world.
    std::optional<Pose> pose;
    if (!parent) {
        const Transform& t = original.GetTransform();
        pose = Pose{t.Position(), t.Rotation()};
    }
    return BuildCopy(
        parent, instantiateInWorldSpace, pose,
        [&](detail::TreeBuild& b, Transform* p) { return BuildCopyOf(original, b, p); });
}

Object& Instantiate(const Object& original, glm::vec3 position, glm::quat rotation,
                    Transform* parent) {
    return BuildCopy(
        parent, true, Pose{position, rotation},
        [&](detail::TreeBuild& b, Transform* p) { return BuildCopyOf(original, b, p); });
}

namespace detail {
Component* MatchingComponent(const Object& copy, const Component& c) {
    const Object& original = c.GetObject();
    size_t rank = 0;
    for (Component* o : original.Components()) {
        if (o == &c) break;
        if (typeid(*o) == typeid(c)) ++rank;
    }
    for (Component* k : copy.Components())
        if (typeid(*k) == typeid(c) && rank-- == 0) return k;
    throw AssetError(
        "copy of '" + original.Name() + "'", 0, 0,
        std::string("a component of unregistered type ") + typeid(c).name() + " cannot be copied");
}
}  // namespace detail

}  // namespace engine
