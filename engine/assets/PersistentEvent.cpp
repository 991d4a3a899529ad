/*
 * Reads, writes and runs event bindings, each naming a component type, one of its methods and
 * perhaps a constant argument. ReadEvent checks a binding against the type registry while the YAML
 * is read, but leaves the target to a deferred step, since its id may be defined later in the
 * file. WriteEvent produces the same keys, with an index into the context's externals for targets
 * that have no id. InvokeBindings later walks the resolved list. The reader and writer reach a
 * concrete event through a cast table that describing the event type fills, so a type must be
 * described before its values are read or written.
 */
#include "engine/assets/PersistentEvent.h"

#include <mutex>
#include <unordered_map>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/assets/DataAsset.h"
#include "engine/assets/ValueCodec.h"
#include "engine/core/Color.h"
#include "engine/core/Transform.h"

namespace engine {
namespace {

// A function-local static is built on first use, so a registration that runs during static
// initialisation still finds a constructed map.
std::unordered_map<std::type_index, detail::PersistentEventCast>& Casts() {
    static std::unordered_map<std::type_index, detail::PersistentEventCast> casts;
    return casts;
}

// Kinds that BindingArgument keeps in its 16-byte raw buffer, which a glm::vec4 of four floats
// fills exactly. A type added here must fit that size and alignment and be usable from zeroed
// bytes, because no constructor runs on the buffer.
bool HeldInline(const rt::ValueType& t) {
    using K = rt::ValueKind;
    switch (t.kind) {
        case K::Bool:
        case K::Int32:
        case K::Int64:
        case K::UInt32:
        case K::UInt64:
        case K::Float:
        case K::Double:
        case K::Enum:
            return true;
        case K::Custom:
            if (FindRefFieldAccess(t) || FindDataAssetFieldAccess(t)) return true;
            return t.cpp == typeid(glm::vec2) || t.cpp == typeid(glm::vec3) ||
                   t.cpp == typeid(glm::vec4) || t.cpp == typeid(glm::quat) ||
                   t.cpp == typeid(Color);
        default:
            return false;
    }
}

// Names a type for error messages, from the most readable source to the least: registered name,
// custom name, a plain word, then the implementation's typeid name. An Int64, for example, ends at
// the last.
std::string ArgName(const rt::ValueType& t) {
    if (const rt::TypeInfo* info = t.Target()) return info->fullName;
    if (!t.customName.empty()) return t.customName;
    switch (t.kind) {
        case rt::ValueKind::Bool:
            return "bool";
        case rt::ValueKind::Int32:
            return "int";
        case rt::ValueKind::Float:
            return "float";
        case rt::ValueKind::Double:
            return "double";
        case rt::ValueKind::String:
            return "string";
        default:
            return t.cpp.name();
    }
}

// The component of `object` that a binding to `type` calls: `preferred` when
// it fits, else the first fitting one.
Component* FittingComponent(Object* object, Component* preferred, const rt::TypeInfo& type) {
    // Matches on the registered run-time type, so a component whose type is not registered never
    // fits.
    auto fits = [&](Component* c) {
        const rt::TypeInfo* t = rt::TypeRegistry::Instance().TypeOf(*c);
        return t && t->IsAssignableTo(type) && !c->IsDestroyed();
    };
    if (preferred && fits(preferred)) return preferred;
    if (!object) return nullptr;
    for (Component* c : object->Components())
        if (fits(c)) return c;
    return nullptr;
}

// Replaces the event's bindings with those in the node; a null node leaves the list empty. Fail
// throws, so the lines after each check may rely on it having passed.
void ReadEvent(const rt::ValueType& type, const YAML::Node& n, void* value, ReadContext& ctx) {
    auto cast = detail::FindPersistentEventCast(type.cpp);
    if (!cast) ctx.Fail(n, "event type is not described");
    PersistentEventBase* ev = cast(value);
    ev->Bindings().clear();
    if (n.IsNull()) return;
    if (!n.IsSequence()) ctx.Fail(n, "expected a list of bindings");
    const std::vector<std::type_index> passes = ev->ArgumentTypes();
    auto& reg = rt::TypeRegistry::Instance();
    const rt::TypeInfo* componentBase = reg.Of<Component>();
    for (const auto& b : n) {
        if (!b.IsMap()) ctx.Fail(b, "expected a binding (target, component, method)");
        for (auto it = b.begin(); it != b.end(); ++it) {
            // A key that is not a scalar becomes an empty string and is refused below as unknown.
            std::string k = it->first.IsScalar() ? it->first.Scalar() : std::string();
            if (k != "target" && k != "component" && k != "method" && k != "argument")
                ctx.Fail(it->first, "unknown key " + Echo(k) +
                                        " in a binding (known: target, component, method, "
                                        "argument)");
        }
        // Indexing a const node does not insert missing keys; it yields an undefined node.
        // IsDefined must therefore be asked before any question about the node's kind, which would
        // throw.
        const YAML::Node target = b["target"], comp = b["component"], method = b["method"],
                         arg = b["argument"];
        if (!target.IsDefined() || !comp.IsDefined() || !method.IsDefined())
            ctx.Fail(b, "a binding needs target, component and method");
        if (!comp.IsScalar()) ctx.Fail(comp, "expected a component type name");
        if (!method.IsScalar()) ctx.Fail(method, "expected a method name");
        const rt::TypeInfo* ctype = reg.Find(comp.Scalar());
        if (!ctype) ctx.Fail(comp, "unknown type " + Echo(comp.Scalar()));
        if (!componentBase || !ctype->IsAssignableTo(*componentBase))
            ctx.Fail(comp, "type " + Echo(comp.Scalar()) + " is not a component");
        const rt::MethodInfo* m = ctype->FindMethod(method.Scalar());
        if (!m) {
            // Collects method names from the type up through its bases, so the message also offers
            // inherited ones.
            std::string known;
            for (const rt::TypeInfo* t = ctype; t; t = t->base)
                for (const auto& mm : t->methods) known += (known.empty() ? "" : ", ") + mm.name;
            ctx.Fail(method, ctype->fullName + " has no bindable method " + Echo(method.Scalar()) +
                                 (known.empty() ? "" : " (has: " + known + ")"));
        }
        EventBinding binding;
        binding.componentType = ctype;
        binding.method = m;
        // A constant wins over the event's own argument. Without one, the event must pass exactly
        // one argument of the identical type, with no conversion: PersistentEvent<float> can call
        // a method taking float, but not one taking double, and an event with two arguments needs
        // a constant.
        if (m->arg) {
            if (arg.IsDefined()) {
                if (!BindingArgument::Supports(*m->arg))
                    ctx.Fail(arg, "a constant " + ArgName(*m->arg) + " cannot be bound");
                // Shared ownership keeps the value at one address while the binding is copied into
                // the list, so a step the read defers can still write to it.
                binding.argument = std::make_shared<BindingArgument>(*m->arg);
                ReadValue(*m->arg, binding.argument->Address(), arg, ctx);
            } else if (passes.size() != 1 || passes[0] != m->arg->cpp) {
                ctx.Fail(method, method.Scalar() + " takes a " + ArgName(*m->arg) +
                                     ": give 'argument:' or bind an event that passes one");
            }
        } else if (arg.IsDefined()) {
            ctx.Fail(arg, method.Scalar() + " takes no argument");
        }
        // The position is kept rather than a reference, because later push_backs may move the
        // elements.
        size_t index = ev->Bindings().size();
        ev->Bindings().push_back(binding);

        // The target: a local id (or, in copies, a live one).
        if (target.IsMap()) {
            // An external target is an index into the context's list of live targets, as
            // WriteEvent stores it. The checks run left to right: i is compared with the list size
            // only once it has been parsed.
            const YAML::Node ext = target["external"];
            uint64_t i;
            if (!ext.IsDefined() || !ctx.Externals() || !ext.IsScalar() ||
                !ParseUInt(ext.Scalar(), i) || i >= ctx.Externals()->size())
                ctx.Fail(target, "expected the local id of the target object");
            if (ctx.ValidateOnly()) continue;
            const ExternalTarget& t = (*ctx.Externals())[i];
            Object* o = t.object ? t.object : (t.component ? &t.component->GetObject() : nullptr);
            // When nothing fits, the target stays null and InvokeBindings skips the binding.
            ev->Bindings()[index].target = FittingComponent(o, t.component, *ctype);
            continue;
        }
        if (!target.IsScalar()) ctx.Fail(target, "expected the local id of the target object");
        if (!ctx.AllowsIds()) ctx.Fail(target, "references to scene objects are not allowed here");
        std::string id = target.Scalar();
        YAML::Node at = target;
        // Validation has no live objects, so it only checks the id against the declared types,
        // again once all ids are known.
        if (ctx.ValidateOnly()) {
            ctx.Defer([&ctx, ctype, id, at] { ctx.CheckRef(ctype->cpp, false, id, at); });
            continue;
        }
        // The step holds a raw pointer to the event, which must stay in place with its bindings
        // unchanged in order until Finish has run.
        ctx.Defer([&ctx, ev, index, ctype, id, at] {
            // Resolve the id to an object first, then pick the component.
            Ref<Object> object;
            ctx.ResolveRef(&object, *FindRefFieldAccess(rt::ValueTypeOf<Ref<Object>>()), id, at);
            Ref<Component> exact;
            RefFieldAccess any = *FindRefFieldAccess(rt::ValueTypeOf<Ref<Component>>());
            Component* preferred = nullptr;
            // Resolving the id as a component as well tells apart several of one type. If an
            // object has two fitting components and the second has id 5, target 5 binds that one,
            // while the object's own id binds the first. A failure here only means there is no
            // preference.
            try {
                ctx.ResolveRef(&exact, any, id, at);
                preferred = exact.Get();
            } catch (const AssetError&) {
            }
            Component* c = FittingComponent(object.Get(), preferred, *ctype);
            if (!c) ctx.Fail(at, "object " + Printable(id, 80) + " has no " + ctype->fullName);
            ev->Bindings()[index].target = c;
        });
    }
}

// Bindings whose target is gone, or that lack a type or method, are left out, so the written list
// can be shorter than the one in memory.
YAML::Node WriteEvent(const rt::ValueType& type, const void* value, WriteContext& ctx) {
    auto cast = detail::FindPersistentEventCast(type.cpp);
    YAML::Node seq(YAML::NodeType::Sequence);
    if (!cast) return seq;
    const PersistentEventBase* ev = cast(const_cast<void*>(value));
    for (const auto& b : ev->Bindings()) {
        Component* c = b.target.Get();
        if (!c || !b.method || !b.componentType) continue;
        YAML::Node m(YAML::NodeType::Map);
        std::string id = ctx.IdOf(static_cast<const Component*>(c));
        // An empty id means this context has none for the component, so it is recorded as a live
        // target and its index written instead.
        if (!id.empty()) {
            m["target"] = id;
        } else {
            ExternalTarget t;
            t.component = c;
            YAML::Node ext(YAML::NodeType::Map);
            ext["external"] = std::to_string(ctx.External(t));
            m["target"] = ext;
        }
        m["component"] = b.componentType->fullName;
        m["method"] = b.method->name;
        // The key is left out when there is no constant, which on reading means that the event's
        // own argument is passed.
        if (b.argument) m["argument"] = WriteValue(b.argument->Type(), b.argument->Address(), ctx);
        seq.push_back(m);
    }
    return seq;
}

}  // namespace

// Must agree with Address, which picks the storage: strings and optional strings have members of
// their own, and whatever else is accepted here shares the raw buffer.
bool BindingArgument::Supports(const rt::ValueType& type) {
    return HeldInline(type) || type.kind == rt::ValueKind::String ||
           type.kind == rt::ValueKind::OptString;
}

void* BindingArgument::Address() {
    if (type_->kind == rt::ValueKind::String) return &text_;
    if (type_->kind == rt::ValueKind::OptString) return &optText_;
    return raw_;
}

void PersistentEventBase::InvokeBindings(const void* const* args, size_t count) const {
    // By index: a bound method may add bindings to this very event.
    for (size_t i = 0; i < bindings_.size(); ++i) {
        // The copy shares ownership of the argument, so both stay valid if the call changes the
        // list. The size is read again on each pass, so bindings appended by a call run in this
        // same round.
        const EventBinding b = bindings_[i];
        Component* c = b.target.Get();
        if (!c || c->IsDestroyed() || !b.method) continue;
        // The invoker takes an untyped pointer, so the component must first be converted to the
        // type that declares the method.
        void* self = b.method->owner->cast(c);
        if (!self) continue;
        const void* arg = nullptr;
        if (b.method->arg) {
            if (b.argument)
                arg = b.argument->Address();
            else if (count == 1)
                arg = args[0];
            else
                continue;
        }
        const Object* context = c->TryGetObject();
        Guarded(context, [&] { b.method->invoke(self, arg); });
    }
}

namespace detail {
void AddPersistentEventCast(std::type_index type, PersistentEventCast cast) {
    // Describing the same type again just stores an equivalent cast.
    Casts()[type] = cast;
}
PersistentEventCast FindPersistentEventCast(std::type_index type) {
    auto it = Casts().find(type);
    return it == Casts().end() ? nullptr : it->second;
}
}  // namespace detail

void RegisterPersistentEventCodec() {
    static std::once_flag once;
    std::call_once(once, [] {
        ValueCodecFamily f;
        f.read = ReadEvent;
        f.write = WriteEvent;
        // The family name must equal the one ValueTraits gives in Describe, or event fields would
        // not find this codec.
        RegisterValueCodecFamily("Engine.PersistentEvent", std::move(f));
    });
}

}  // namespace engine
