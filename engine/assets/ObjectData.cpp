/*
 * Turns YAML object descriptions into live object trees, or checks them without building anything.
 * Both go through ReadObjectImpl, which reads an object's keys, calls ReadComponent for its
 * components and itself for children and included templates; when validating, the object pointer
 * stays null and values are read but not applied. ValidateTemplate stores what it found in the
 * template's summary, and a file that includes the template later relies on that summary, so a
 * template has to be checked before others include it. TreeBuild carries the state shared by the
 * whole recursion: the object count, the stack of open templates and the created objects that
 * DestroyCreated removes after a failure.
 */
#include "engine/assets/ObjectData.h"

#include <algorithm>
#include <array>

#include "engine/assets/DataAsset.h"
#include "engine/core/Debug.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace engine::detail {
namespace {

// The keys ReadObjectImpl understands. CheckKeys refuses all others, so a key newly read there has
// to be added here too.
constexpr std::array<std::string_view, 11> kObjectKeys = {
    "id",       "name",  "tag",        "layer",    "active",  "position",
    "rotation", "scale", "components", "children", "template"};
// Keys ReadComponent handles itself; ReadFields is given them so that it does not take them for
// fields.
const std::vector<std::string_view> kComponentReserved = {"type", "id", "enabled"};

// yaml-cpp counts lines from 0 and people from 1, so a mark of 4 becomes 5. A result of 0 means
// that no line is known.
int LineOf(const YAML::Node& n) {
    return n.IsDefined() && n.Mark().line >= 0 ? n.Mark().line + 1 : 0;
}

// A key with nothing after it is a null node and not an empty string, so a bare `name:` fails with
// "got nothing".
std::string Scalar(const YAML::Node& n, const char* what, ReadContext& ctx) {
    if (!n.IsScalar())
        ctx.Fail(n, std::string("expected ") + what + ", got " +
                        (n.IsMap()        ? "a mapping"
                         : n.IsSequence() ? "a list"
                                          : "nothing"));
    return n.Scalar();
}

template <class T>
T Read(const YAML::Node& n, ReadContext& ctx) {
    T v{};
    ReadValue(rt::ValueTypeOf<T>(), &v, n, ctx);
    return v;
}

// Catches misspelt keys, which would otherwise be ignored in silence. A key that is itself a list
// or mapping is looked up as an empty string, which is not in the list, and so is refused too.
void CheckKeys(const YAML::Node& n, ReadContext& ctx) {
    for (auto it = n.begin(); it != n.end(); ++it) {
        const YAML::Node key = it->first;
        std::string k = key.IsScalar() ? key.Scalar() : std::string();
        if (std::find(kObjectKeys.begin(), kObjectKeys.end(), k) == kObjectKeys.end()) {
            std::string known;
            for (auto name : kObjectKeys) known += (known.empty() ? "" : ", ") + std::string(name);
            ctx.Fail(key, "unknown key " + Echo(k) + " in an object (known: " + known + ")");
        }
    }
}

// A missing registration is an error of the program and not of the file being read, hence
// logic_error and not AssetError.
const rt::TypeInfo& ComponentType() {
    const rt::TypeInfo* t = rt::TypeRegistry::Instance().Of<Component>();
    if (!t) throw std::logic_error("Engine.Component is not registered (RegisterEngineTypes)");
    return *t;
}

// Reads one component of `object` (null when validating); returns its type.
const rt::TypeInfo* ReadComponent(const YAML::Node& n, ReadContext& ctx, Object* object,
                                  const std::string& objectId) {
    if (!n.IsMap()) ctx.Fail(n, "expected a component (a mapping with 'type:')");
    const YAML::Node typeNode = n["type"];
    if (!typeNode.IsDefined()) ctx.Fail(n, "a component needs a 'type:'");
    const std::string typeName = Scalar(typeNode, "a type name", ctx);
    auto& reg = rt::TypeRegistry::Instance();
    const rt::TypeInfo* info = reg.Find(typeName);
    if (!info) ctx.Fail(typeNode, "unknown type " + Echo(typeName));
    if (!info->IsAssignableTo(ComponentType()))
        ctx.Fail(typeNode, "type " + Echo(typeName) + " is not a component");
    if (const auto* tr = reg.Of<Transform>(); tr && info->IsAssignableTo(*tr))
        ctx.Fail(typeNode, "the transform is given by position, rotation and scale");
    std::string error;
    // The component is created even when validating, so that ReadFields has a real object to read
    // into and bad values are found. With no object to join, it is freed when this function
    // returns.
    std::unique_ptr<rt::Reflected> made = reg.Create(typeName, ComponentType(), &error);
    auto* component = dynamic_cast<Component*>(made.get());
    if (!component) ctx.Fail(typeNode, error.empty() ? "cannot create " + Echo(typeName) : error);
    // Nothing can throw between these two lines, so the component passes from one owner to the
    // other without being lost or freed twice.
    std::unique_ptr<Component> owned(component);
    made.release();
    Component* live = nullptr;
    if (object) {
        live = object->AddComponent(std::move(owned));
        if (!live) ctx.Fail(typeNode, Echo(typeName) + " cannot be added to this object");
        component = live;
    }
    const YAML::Node idNode = n["id"];
    std::string id = idNode.IsDefined() ? Scalar(idNode, "an id", ctx) : std::string();
    // When validating, `live` is null and only the id and the type are made known.
    ctx.DefineComponent(id, idNode, live, info);
    ctx.AddObjectComponent(objectId, live, info);
    if (const YAML::Node en = n["enabled"]; en.IsDefined()) {
        auto* behaviour = dynamic_cast<Behaviour*>(component);
        // The key is checked in both modes but applied only to a live component.
        if (!behaviour) ctx.Fail(en, "only behaviours can be disabled");
        bool enabled = Read<bool>(en, ctx);
        if (live) behaviour->SetEnabled(enabled);
    }
    ReadFields(*info, component, n, ctx, kComponentReserved);
    return info;
}

// Reads one object and everything below it; returns null when validating. `types`, when given,
// receives the component types of this object: those of an included template first, then those
// listed here.
Object* ReadObjectImpl(const YAML::Node& n, ReadContext& ctx, TreeBuild& b, Transform* parent,
                       std::vector<const rt::TypeInfo*>* types) {
    ReadContext::Nest nest(ctx, n);
    // Counted before anything is created, so the limit stops the build before it goes over.
    if (++b.objects > ReadContext::kMaxObjects)
        ctx.Fail(n, "the file makes too many objects (more than " +
                        std::to_string(ReadContext::kMaxObjects) + ")");
    if (!n.IsMap()) ctx.Fail(n, "expected an object (a mapping)");
    CheckKeys(n, ctx);
    const bool build = !ctx.ValidateOnly();
    const YAML::Node idNode = n["id"];
    const std::string id = idNode.IsDefined() ? Scalar(idNode, "an id", ctx) : std::string();
    std::vector<const rt::TypeInfo*> ownTypes;
    Object* object = nullptr;

    if (const YAML::Node tn = n["template"]; tn.IsDefined()) {
        const std::string path = Scalar(tn, "a template path", ctx);
        const int line = LineOf(tn);
        const Template* t = nullptr;
        try {
            Assets::Referrer referrer(ctx.File(), line);
            t = &Assets::LoadTemplate(path);
        } catch (const AssetError& e) {
            // An error without a line is reported at the line that includes the template. One that
            // has a line already points at its own place and passes unchanged.
            if (e.Line() == 0) ctx.Fail(tn, "template " + Echo(path) + ": " + e.Reason());
            throw;
        }
        const TemplateSummary& summary = t->Summary();
        // Two ways to notice a cycle: `checking` is set while ValidateTemplate is still at work on
        // that template, and b.templates lists the templates open in the current read.
        if (summary.checking || std::find(b.templates.begin(), b.templates.end(), t->AssetPath()) !=
                                    b.templates.end()) {
            // The Referrer in the try block is closed by now, so this line is marked again to
            // appear as the last link of the chain text.
            Assets::Referrer referrer(ctx.File(), line);
            ctx.Fail(tn, "template " + Echo(t->AssetPath()) +
                             " includes itself: " + Assets::ChainText(t->AssetPath()));
        }
        if (ctx.ValidateOnly()) {
            // Checked when it was loaded: its summary stands for its tree.
            b.objects += summary.objects;
            if (b.objects > ReadContext::kMaxObjects)
                ctx.Fail(tn, "the file makes too many objects (more than " +
                                 std::to_string(ReadContext::kMaxObjects) + ")");
            ownTypes = summary.rootTypes;
            // Only a strictly deeper include replaces the current one, so among equals the first
            // in the file is reported.
            if (summary.depth > b.childDepth) {
                b.childDepth = summary.depth;
                b.deepest = t;
                b.deepestLine = line;
            }
        } else {
            // The template is read with a context of its own, so its ids are kept apart from those
            // of the including file. Its Finish comes before the keys next to `template:` are
            // applied, and those then override what the template set on its root.
            ReadContext inner(t->AssetPath());
            b.templates.push_back(t->AssetPath());
            object = ReadObjectImpl(t->Root(), inner, b, parent, &ownTypes);
            inner.Finish();
            b.templates.pop_back();
        }
        ctx.DefineObject(id, idNode, object);
        if (const YAML::Node nn = n["name"]; nn.IsDefined() && object)
            object->SetName(Scalar(nn, "a name", ctx));
    } else {
        // The name of an object that gives none. For an unnamed template root, Instantiate puts
        // the template's name in its place.
        std::string name = "GameObject";
        if (const YAML::Node nn = n["name"]; nn.IsDefined()) name = Scalar(nn, "a name", ctx);
        if (build) {
            Scene* scene = b.scene;
            World* world = scene ? &scene->GetWorld() : World::Current();
            if (!world) throw std::logic_error("no world to build objects in");
            object = &world->CreateObject(std::move(name), scene);
            // Listed at once, so that an error in any later key still lets DestroyCreated find
            // this object.
            b.created.emplace_back(object);
            if (parent) object->GetTransform().SetParent(parent, false);
        }
        ctx.DefineObject(id, idNode, object);
    }
    // Only an include has types at this point; ReadComponent adds those listed in this object
    // later on.
    for (const rt::TypeInfo* t : ownTypes) ctx.AddObjectComponent(id, nullptr, t);
    if (build && object) {
        // Components found through an object id also include a template's own.
        for (Component* c : object->Components())
            if (!dynamic_cast<Transform*>(c)) ctx.AddObjectComponent(id, c, nullptr);
    }

    if (const YAML::Node v = n["tag"]; v.IsDefined()) {
        std::string tag = Scalar(v, "a tag", ctx);
        if (object) object->SetTag(std::move(tag));
    }
    // The range is checked when validating too, so a bad layer is reported when the file is loaded
    // and not at the first copy.
    if (const YAML::Node v = n["layer"]; v.IsDefined()) {
        int32_t layer = Read<int32_t>(v, ctx);
        if (layer < 0 || layer > 31) ctx.Fail(v, "a layer is 0 to 31");
        if (object) object->SetLayer(layer);
    }
    if (const YAML::Node v = n["position"]; v.IsDefined()) {
        auto p = Read<glm::vec3>(v, ctx);
        if (object) object->GetTransform().SetLocalPosition(p);
    }
    if (const YAML::Node v = n["rotation"]; v.IsDefined()) {
        glm::quat q;
        // A list of four numbers is read as a quaternion; all else is read as three Euler angles.
        if (v.IsSequence() && v.size() == 4) {
            q = Read<glm::quat>(v, ctx);
        } else {
            q = Euler(Read<glm::vec3>(v, ctx));
        }
        if (object) object->GetTransform().SetLocalRotation(q);
    }
    if (const YAML::Node v = n["scale"]; v.IsDefined()) {
        auto s = Read<glm::vec3>(v, ctx);
        if (object) object->GetTransform().SetLocalScale(s);
    }
    // A bare `components:` counts as an empty list, and so does a bare `children:` below.
    if (const YAML::Node list = n["components"]; list.IsDefined() && !list.IsNull()) {
        if (!list.IsSequence()) ctx.Fail(list, "expected a list of components");
        for (const auto& c : list) ownTypes.push_back(ReadComponent(c, ctx, object, id));
    }
    if (const YAML::Node list = n["children"]; list.IsDefined() && !list.IsNull()) {
        if (!list.IsSequence()) ctx.Fail(list, "expected a list of objects");
        for (const auto& c : list)
            ReadObjectImpl(c, ctx, b, object ? &object->GetTransform() : nullptr, nullptr);
    }
    // Applied after the children have been read, so inner objects are switched off before outer
    // ones, the order CopyTree keeps as well.
    if (const YAML::Node v = n["active"]; v.IsDefined()) {
        bool active = Read<bool>(v, ctx);
        if (object) object->SetActive(active);
    }
    if (types) *types = std::move(ownTypes);
    return object;
}

void AssignIds(const Object& o, WriteContext& ctx, int& next) {
    std::string id = std::to_string(++next);
    ctx.Assign(&o, id);
    ctx.Assign(static_cast<const Component*>(&o.GetTransform()), id);
    for (Component* c : o.Components())
        if (!dynamic_cast<Transform*>(c)) ctx.Assign(c, std::to_string(++next));
    for (size_t i = 0, n = o.ChildObjectCount(); i < n; ++i)
        AssignIds(*o.ChildObject(i), ctx, next);
}

YAML::Node WriteOne(const Object& o, WriteContext& ctx) {
    YAML::Node map(YAML::NodeType::Map);
    map["id"] = ctx.IdOf(&o);
    map["name"] = o.Name();
    if (o.Tag() != "Untagged") map["tag"] = o.Tag();
    if (o.Layer() != 0) map["layer"] = std::to_string(o.Layer());
    const Transform& t = o.GetTransform();
    glm::vec3 p = t.LocalPosition(), s = t.LocalScale();
    glm::quat q = t.LocalRotation();
    float qf[4] = {q.x, q.y, q.z, q.w};
    map["position"] = WriteFloats(&p.x, 3);
    map["rotation"] = WriteFloats(qf, 4);
    map["scale"] = WriteFloats(&s.x, 3);
    YAML::Node comps(YAML::NodeType::Sequence);
    for (Component* c : o.Components()) {
        if (dynamic_cast<Transform*>(c) || c->IsDestroyed()) continue;
        const rt::TypeInfo* info = rt::TypeRegistry::Instance().TypeOf(*c);
        if (!info || !info->factory) {
            Debug::LogWarning(std::string("a copy leaves out a component of unregistered type ") +
                                  typeid(*c).name(),
                              &o);
            continue;
        }
        YAML::Node cm(YAML::NodeType::Map);
        cm["type"] = info->fullName;
        cm["id"] = ctx.IdOf(c);
        if (auto* b = dynamic_cast<Behaviour*>(c); b && !b->Enabled()) cm["enabled"] = "false";
        WriteFields(*info, c, cm, ctx, kComponentReserved);
        comps.push_back(cm);
    }
    if (comps.size() > 0) map["components"] = comps;
    YAML::Node children(YAML::NodeType::Sequence);
    for (size_t i = 0, n = o.ChildObjectCount(); i < n; ++i) {
        const Object* child = o.ChildObject(i);
        if (!child->IsDestroyed()) children.push_back(WriteOne(*child, ctx));
    }
    if (children.size() > 0) map["children"] = children;
    if (!o.ActiveSelf()) map["active"] = "false";
    return map;
}

}  // namespace

Object* ReadObject(const YAML::Node& node, ReadContext& ctx, TreeBuild& build, Transform* parent) {
    return ReadObjectImpl(node, ctx, build, parent, nullptr);
}

// The template's own path goes on the stack first, so that an include leading back to it is
// noticed. Finish waits until the whole tree has been read. On an exception the caller cleans up
// with DestroyCreated.
Object* ReadTemplateRoot(const Template& t, TreeBuild& build, Transform* parent) {
    ReadContext ctx(t.AssetPath());
    build.templates.push_back(t.AssetPath());
    Object* root = ReadObjectImpl(t.Root(), ctx, build, parent, nullptr);
    ctx.Finish();
    build.templates.pop_back();
    return root;
}

// Runs the reader in validate-only mode and fills in the summary. Included templates are not
// walked again: their own summaries supply the object count, root types and depth.
void ValidateTemplate(Template& t) {
    ReadContext ctx(t.AssetPath());
    ctx.SetValidateOnly(true);
    TreeBuild build;
    build.templates.push_back(t.AssetPath());
    std::vector<const rt::TypeInfo*> rootTypes;
    TemplateSummary& summary = t.summary_;
    // Tells an include that leads back to this template that it has closed a circle.
    summary.checking = true;
    try {
        ReadObjectImpl(t.Root(), ctx, build, nullptr, &rootTypes);
        ctx.Finish();
    } catch (...) {
        // Left set, the flag would make a later include of this template look like a cycle.
        summary.checking = false;
        throw;
    }
    summary.checking = false;
    // Includes checked earlier can make a chain deeper than one load reaches.
    if (build.childDepth + 1 > Assets::kMaxChain) {
        // Reached when the deepest include plus this template exceeds the limit: an include of
        // depth 63 gives 64 and passes, one of depth 64 gives 65 and is refused.
        std::string chain = t.AssetPath();
        int line = build.deepestLine;
        int shown = 0;
        // Follows the deepest include at each level, where the depth drops by one per step. From a
        // depth of 64 it prints the templates of depth 64 to 60, then "...", then those of depth
        // 3, 2 and 1, which keeps the message short but shows both ends.
        for (const Template* d = build.deepest; d; d = d->Summary().deepest) {
            chain += ":" + std::to_string(line) + " -> ";
            if (++shown == 6 && d->Summary().depth > 3) {
                chain += "... -> ";
                while (d->Summary().depth > 3) d = d->Summary().deepest;
            }
            chain += d->AssetPath();
            line = d->Summary().deepestLine;
        }
        throw AssetError(t.AssetPath(), build.deepestLine, 0,
                         "templates include one another more than " +
                             std::to_string(Assets::kMaxChain) + " deep: " + chain);
    }
    // The results are stored only after every check has passed, so a refused template leaves no
    // partial summary behind.
    summary.rootTypes = std::move(rootTypes);
    summary.objects = build.objects;
    // A template that includes nothing has depth 1.
    summary.depth = build.childDepth + 1;
    summary.deepest = build.deepest;
    summary.deepestLine = build.deepestLine;
    summary.checked = true;
}

// Goes backwards because parents are created before their children, so each object is destroyed
// before the one it hangs under. Objects that are already gone are skipped, and clearing the list
// makes a second call harmless.
void DestroyCreated(TreeBuild& build) {
    for (auto it = build.created.rbegin(); it != build.created.rend(); ++it)
        if (Object* o = it->Get(); o && !o->IsDestroyed()) o->GetWorld().DestroyImmediate(*o);
    build.created.clear();
}

}  // namespace engine::detail
