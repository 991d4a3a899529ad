/*
 * Duplicates a live object tree through the type registry in two passes. CopyTree has CopyOne
 * create the objects and components, noting in a CopyMap which copy belongs to which original and
 * queueing the component pairs; then CopyFields fills the queued pairs, and last the inactive
 * objects are switched off. The order matters, because a reference may point anywhere in the tree
 * and can be mapped only once the map is complete. CopyValue handles one value by its kind,
 * calling itself for structs, lists and maps, and CopyFields for owned objects. Lookups per type
 * are kept in function-level caches keyed by the address of the type's description.
 */
#include "engine/assets/ObjectCopy.h"

#include <memory>
#include <vector>

#include "engine/assets/AssetError.h"
#include "engine/assets/DataAsset.h"
#include "engine/assets/PersistentEvent.h"
#include "engine/assets/ValueCodec.h"
#include "engine/core/Debug.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace engine::detail {
namespace {

// A type's serialised fields, grouped by the class that declares them, base
// classes first (the order the description was written in). The registry
// does not change once the types are registered, so the lists are kept.
struct FieldGroup {
    // The class whose cast() gives the base address for these fields; the addresses of one group
    // mean nothing on another group's base.
    const rt::TypeInfo* owner;
    std::vector<const rt::FieldInfo*> fields;
};

// Walks the chain backwards to get base classes first and drops classes without serialised fields.
// The returned reference stays good while a nested CopyFields adds further types, because
// unordered_map does not move its elements when it grows.
const std::vector<FieldGroup>& GroupsOf(const rt::TypeInfo& type) {
    static std::unordered_map<const rt::TypeInfo*, std::vector<FieldGroup>> cache;
    auto [it, fresh] = cache.try_emplace(&type);
    if (fresh) {
        auto chain = type.Chain();
        for (auto t = chain.rbegin(); t != chain.rend(); ++t) {
            FieldGroup g{*t, {}};
            for (const auto& f : (*t)->fields)
                if (IsSerialized(f)) g.fields.push_back(&f);
            if (!g.fields.empty()) it->second.push_back(std::move(g));
        }
    }
    return it->second;
}

// Flat, unlike GroupsOf: a struct's fields are all addressed from the struct itself, with no cast
// per declaring class.
const std::vector<const rt::FieldInfo*>& StructFieldsOf(const rt::TypeInfo& type) {
    static std::unordered_map<const rt::TypeInfo*, std::vector<const rt::FieldInfo*>> cache;
    auto [it, fresh] = cache.try_emplace(&type);
    if (fresh)
        for (const rt::FieldInfo* f : type.AllFields())
            if (IsSerialized(*f)) it->second.push_back(f);
    return it->second;
}

// A target inside the copied tree is replaced by its copy. A null reference finds nothing in the
// map and is written as null.
void CopyRef(const RefFieldAccess& ref, const void* src, void* dst, const CopyMap& map) {
    if (ref.targetIsObject) {
        Object* o = ref.getObject(src);
        Object* mapped = map.Find(o);
        ref.setObject(dst, mapped ? mapped : o);
    } else {
        Component* c = ref.getComponent(src);
        Component* mapped = map.Find(c);
        ref.setComponent(dst, mapped ? mapped : c);
    }
}

void CopyEvent(PersistentEventCast cast, const void* src, void* dst, const CopyMap& map) {
    const PersistentEventBase* from = cast(const_cast<void*>(src));
    PersistentEventBase* to = cast(dst);
    // Bindings only: listeners belong to whoever added them at run time.
    std::vector<EventBinding> bindings = from->Bindings();
    // These are copies of the bindings, so changing a target here leaves the original event alone.
    for (EventBinding& b : bindings) {
        if (Component* mapped = map.Find(b.target.Get())) b.target = Ref<Component>(mapped);
        if (!b.argument) continue;
        if (const RefFieldAccess* ref = FindRefFieldAccess(b.argument->Type())) {
            // The copied binding still shares its argument object with the original, so an
            // argument holding a reference is cloned before it is mapped. Other arguments need no
            // change and stay shared.
            auto arg = std::make_shared<BindingArgument>(*b.argument);
            CopyRef(*ref, b.argument->Address(), arg->Address(), map);
            b.argument = std::move(arg);
        }
    }
    // Replaces the bindings the new component may have got from its constructor; they are not
    // merged.
    to->Bindings() = std::move(bindings);
}

// What a value of a custom type needs, looked up once per type (the lookups
// hash the type's name). Types without any are looked up again, in case
// their codec comes later.
struct CustomCopy {
    const RefFieldAccess* ref = nullptr;
    const DataAssetFieldAccess* asset = nullptr;
    PersistentEventCast event = nullptr;
    bool plain = false;
};

// The tests run in order and stop at the first hit, so a type has at most one of reference, asset,
// event or plain. Plain needs both an assign function and a value codec.
const CustomCopy& CustomOf(const rt::ValueType& type) {
    static std::unordered_map<const rt::ValueType*, CustomCopy> cache;
    if (auto it = cache.find(&type); it != cache.end()) return it->second;
    CustomCopy c;
    if (!(c.ref = FindRefFieldAccess(type)) && !(c.asset = FindDataAssetFieldAccess(type)) &&
        !(c.event = FindPersistentEventCast(type.cpp)))
        c.plain = type.assign && HasValueCodec(type);
    if (!c.ref && !c.asset && !c.event && !c.plain) {
        static const CustomCopy none;
        return none;
    }
    return cache.emplace(&type, c).first->second;
}

// The type comes from the object itself and not from the field, so a derived object is copied as
// what it is. A null pointer, or an object whose type has no factory, gives null in the copy.
// Owned objects are not entered in the map, so two fields sharing one object end up with one each.
void CopyPointer(const rt::ValueType& type, const void* src, void* dst, const CopyMap& map) {
    std::shared_ptr<rt::Reflected> p = type.getPointer(src);
    const rt::TypeInfo* info = p ? rt::TypeRegistry::Instance().TypeOf(*p) : nullptr;
    if (!info || !info->factory) {
        type.setPointer(dst, nullptr);
        return;
    }
    // An owned object: the copy gets its own.
    std::shared_ptr<rt::Reflected> made(info->factory());
    CopyFields(*info, *p, *made, map);
    type.setPointer(dst, std::move(made));
}

}  // namespace

void CopyValue(const rt::ValueType& type, const void* src, void* dst, const CopyMap& map) {
    using K = rt::ValueKind;
    switch (type.kind) {
        case K::Bool:
        case K::Int32:
        case K::Int64:
        case K::UInt32:
        case K::UInt64:
        case K::Float:
        case K::Double:
        case K::String:
        case K::OptString:
            type.assign(dst, src);
            return;
        case K::Enum:
            type.setEnum(dst, type.getEnum(src));
            return;
        case K::Pointer:
            CopyPointer(type, src, dst, map);
            return;
        case K::Struct: {
            const rt::TypeInfo* info = type.Target();
            // Without a registered description the destination keeps the value it was built with.
            if (!info) return;
            for (const rt::FieldInfo* f : StructFieldsOf(*info))
                CopyValue(*f->value, f->address(const_cast<void*>(src)), f->address(dst), map);
            return;
        }
        case K::List: {
            // Packed bits have no address to hand to CopyValue, so the list is assigned as a
            // whole.
            if (!type.at) {  // std::vector<bool>
                if (type.assign) type.assign(dst, src);
                return;
            }
            size_t n = type.size(src);
            // Sizing first gives each index an existing element to copy into, and cuts off surplus
            // defaults.
            type.resize(dst, n);
            void* from = const_cast<void*>(src);
            for (size_t i = 0; i < n; ++i)
                CopyValue(*type.element, type.at(from, i), type.at(dst, i), map);
            return;
        }
        case K::Map: {
            // Without this, keys that only the destination's default holds would survive: a
            // default of {a, b} and a source of {a} would leave b in the copy.
            type.clear(dst);
            void* from = const_cast<void*>(src);
            for (size_t i = 0, n = type.size(src); i < n; ++i)
                CopyValue(*type.element, type.at(from, i), type.emplace(dst, type.keyAt(src, i)),
                          map);
            return;
        }
        case K::Custom: {
            const CustomCopy& c = CustomOf(type);
            if (c.ref)
                CopyRef(*c.ref, src, dst, map);
            else if (c.asset)
                c.asset->set(dst, c.asset->get(src));  // shared, never copied
            else if (c.event)
                CopyEvent(c.event, src, dst, map);
            else if (c.plain)
                type.assign(dst, src);  // plain values: vectors, colours
            // Other values have no description, so a copy starts from the default.
            return;
        }
    }
}

// `type` should be the type both objects have: a group is skipped when either side cannot be cast
// to its owner.
void CopyFields(const rt::TypeInfo& type, const rt::Reflected& src, rt::Reflected& dst,
                const CopyMap& map) {
    // Only the accessors want a mutable pointer; the source is read and not written.
    auto* from = const_cast<rt::Reflected*>(&src);
    for (const FieldGroup& g : GroupsOf(type)) {
        void* s = g.owner->cast(from);
        void* d = g.owner->cast(&dst);
        if (!s || !d) continue;
        for (const rt::FieldInfo* f : g.fields) CopyValue(*f->value, f->address(s), f->address(d), map);
    }
}

namespace {

// The state of one CopyTree call, handed down the recursion of CopyOne.
struct Copying {
    TreeBuild& build;
    World& world;
    const std::string& rootName;
    CopyMap map;
    struct Fields {
        const Component* from;
        Component* to;
        const rt::TypeInfo* info;
    };
    // The work list of the second pass, filled while the tree is being built.
    std::vector<Fields> fields;
    std::vector<Object*> inactive;  // children before their parents, as files are read
};

// Builds the copy of one object, then of its children, with components still holding their default
// fields.
Object* CopyOne(const Object& o, Copying& c, Transform* parent) {
    if (++c.build.objects > ReadContext::kMaxObjects)
        throw AssetError("copy of '" + c.rootName + "'", 0, 0, "the copy makes too many objects");
    Object& copy = c.world.CreateObject(o.Name(), c.build.scene);
    // Recorded before any later step can throw, so that DestroyCreated can remove a half-built
    // tree.
    c.build.created.emplace_back(&copy);
    if (parent) copy.GetTransform().SetParent(parent, false);
    copy.SetTag(o.Tag());
    copy.SetLayer(o.Layer());
    const Transform& t = o.GetTransform();
    Transform& ct = copy.GetTransform();
    ct.SetLocalPosition(t.LocalPosition());
    ct.SetLocalRotation(t.LocalRotation());
    ct.SetLocalScale(t.LocalScale());
    c.map.Add(o, copy);
    // The component loop below skips the transform, so it is mapped here; otherwise references to
    // it would keep pointing at the original.
    c.map.Add(static_cast<const Component&>(t), static_cast<Component&>(ct));
    auto& reg = rt::TypeRegistry::Instance();
    for (Component* k : o.Components()) {
        if (k == &t || k->IsDestroyed() || dynamic_cast<Transform*>(k)) continue;
        const rt::TypeInfo* info = reg.TypeOf(*k);
        if (!info || !info->factory) {
            Debug::LogWarning(std::string("a copy leaves out a component of unregistered type ") +
                                  typeid(*k).name(),
                              &o);
            continue;
        }
        std::unique_ptr<rt::Reflected> made = info->factory();
        auto* component = dynamic_cast<Component*>(made.get());
        if (!component)
            throw AssetError("copy of '" + c.rootName + "'", 0, 0,
                             "cannot create '" + info->fullName + "'");
        // Ownership is given up only after the cast has worked, so on a failure `made` still frees
        // the object.
        made.release();
        Component* live = copy.AddComponent(std::unique_ptr<Component>(component));
        if (!live)
            throw AssetError("copy of '" + c.rootName + "'", 0, 0,
                             "'" + info->fullName + "' cannot be added to this object");
        if (auto* b = dynamic_cast<const Behaviour*>(k); b && !b->Enabled())
            static_cast<Behaviour*>(live)->SetEnabled(false);
        c.map.Add(*k, *live);
        c.fields.push_back({k, live, info});
    }
    for (size_t i = 0, n = o.ChildObjectCount(); i < n; ++i) {
        const Object* child = o.ChildObject(i);
        if (!child->IsDestroyed()) CopyOne(*child, c, &ct);
    }
    // Reads the object's own flag and not whether its parents are active, so a template prototype
    // under a switched-off holder still gives an active copy.
    if (!o.ActiveSelf()) c.inactive.push_back(&copy);
    return &copy;
}

}  // namespace

// The copy goes to the world of build.scene, or to the original's own world when no scene is set.
// On an exception the objects made so far stay listed in `build`, and the caller has to pass it to
// DestroyCreated.
Object* CopyTree(const Object& original, TreeBuild& build, Transform* parent) {
    World& world = build.scene ? build.scene->GetWorld() : original.GetWorld();
    Copying c{build, world, original.Name(), {}, {}, {}};
    Object* root = CopyOne(original, c, parent);
    // Fields once the whole tree stands, so references inside it can be mapped.
    for (const auto& f : c.fields) CopyFields(*f.info, *f.from, *f.to, c.map);
    for (Object* o : c.inactive) o->SetActive(false);
    return root;
}

}  // namespace engine::detail
