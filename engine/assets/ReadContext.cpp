// The contexts a file is read and written against: local ids, deferred
// reference resolution, and the bounds on nesting and work.

#include "engine/assets/ValueCodec.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"

namespace engine {

ReadContext::ReadContext(std::string file) : file_(std::move(file)) {}

void ReadContext::Fail(const YAML::Node& at, const std::string& reason) const {
    // An undefined node, such as a missing key yields, throws when asked for its mark, so the null
    // mark stands in.
    Fail(at.IsDefined() ? at.Mark() : YAML::Mark::null_mark(), reason);
}

void ReadContext::Fail(const YAML::Mark& at, const std::string& reason) const {
    int line = at.line >= 0 ? at.line + 1 : 0;
    int column = at.column >= 0 ? at.column + 1 : 0;
    throw AssetError(file_, line, column, reason);
}

namespace {
// Nesting over every file being read on this thread: a file read while
// another is (an asset a field names, a template a scene includes) goes on
// from where that one is.
thread_local int t_totalDepth = 0;
}  // namespace

// Counts one value and one level for as long as the guard lives. The value count is never lowered,
// so it bounds the work for a whole file, while the two depths fall again as guards are destroyed.
ReadContext::Nest::Nest(ReadContext& ctx, const YAML::Node& at) : ctx_(ctx) {
    if (++ctx_.values_ > kMaxValues) ctx_.Fail(at, "the file holds too many values");
    ++ctx_.depth_;
    ++t_totalDepth;
    if (ctx_.depth_ > kMaxDepth || t_totalDepth > kMaxTotalDepth) {
        // Decided before the counters are put back. They must be put back by hand, since a
        // constructor that throws gets no destructor call, and the thread-wide depth would stay
        // raised for later files.
        const bool total = ctx_.depth_ <= kMaxDepth;
        --ctx_.depth_;
        --t_totalDepth;
        ctx_.Fail(at, total ? "values are nested too deeply, counting the files that include "
                              "this one (more than " +
                                  std::to_string(kMaxTotalDepth) + " levels)"
                            : "values are nested too deeply (more than " +
                                  std::to_string(kMaxDepth) + " levels)");
    }
}

ReadContext::Nest::~Nest() {
    --ctx_.depth_;
    --t_totalDepth;
}

std::string ReadContext::IdOf(const YAML::Node& node) {
    return node.IsScalar() ? node.Scalar() : std::string();
}

// Objects and components share one set of ids, so an object and a component cannot both be 1. An
// empty id means the object cannot be referred to and is not an error.
void ReadContext::DefineObject(const std::string& id, const YAML::Node& at, Object* object) {
    if (id.empty()) return;
    Entry e;
    e.object = object;
    e.isObject = true;
    if (!ids_.emplace(id, std::move(e)).second)
        Fail(at, "id " + Printable(id, 80) + " is used twice");
}

// The type is stored beside the pointer so that CheckRef can judge a reference without a live
// component.
void ReadContext::DefineComponent(const std::string& id, const YAML::Node& at, Component* component,
                                  const rt::TypeInfo* type) {
    if (id.empty()) return;
    Entry e;
    e.component = component;
    e.type = type;
    if (!ids_.emplace(id, std::move(e)).second)
        Fail(at, "id " + Printable(id, 80) + " is used twice");
}

// Lists a component under its object for CheckRef. The object must have been defined first; an
// unknown or empty object id is ignored.
void ReadContext::AddObjectComponent(const std::string& objectId, Component* component,
                                     const rt::TypeInfo* type) {
    if (objectId.empty()) return;
    auto it = ids_.find(objectId);
    if (it != ids_.end() && it->second.isObject)
        it->second.components.emplace_back(component, type);
}

// Runs the deferred steps in the order they were added. Call it once every id is defined, because
// the steps look ids up.
void ReadContext::Finish() {
    // Steps may add steps (nothing does today); index, not iterators.
    for (size_t i = 0; i < deferred_.size(); ++i) {
        // Moved out first, since a step that defers another may reallocate the vector while it is
        // running.
        auto step = std::move(deferred_[i]);
        step();
    }
    deferred_.clear();
}

// Points a live field at whatever has the id, converting between the two kinds where needed: a
// component id in an object field gives the component's owner, and an object id in a component
// field gives a component of that object.
void ReadContext::ResolveRef(void* field, const RefFieldAccess& access, const std::string& id,
                             const YAML::Node& at) {
    auto it = ids_.find(id);
    if (it == ids_.end())
        Fail(at, "no object or component has id " + Printable(id, 80) + " in this file");
    const Entry& e = it->second;
    if (access.targetIsObject) {
        Object* o = e.isObject ? e.object : (e.component ? &e.component->GetObject() : nullptr);
        access.setObject(field, o);
        return;
    }
    // Used only to word the errors; the field's own setter decides what fits.
    const rt::TypeInfo* want = rt::TypeRegistry::Instance().Find(access.target);
    const std::string wantName = want ? want->fullName : std::string("the field's type");
    if (!e.isObject) {
        if (!access.setComponent(field, e.component))
            Fail(at, "id " + Printable(id, 80) + " is a " +
                         (e.type ? e.type->fullName : std::string("component")) + ", not a " +
                         wantName);
        return;
    }
    // An object id in a component field means that object's first fitting component.
    Object* o = e.object;
    if (o)
        for (Component* c : o->Components())
            if (access.setComponent(field, c) && access.getComponent(field)) return;
    // Clears the field before failing, as a caller may catch the error and go on, as ReadEvent
    // does.
    access.setComponent(field, nullptr);
    Fail(at, "object " + Printable(id, 80) + " has no " + wantName);
}

// The counterpart of ResolveRef for validation: it compares declared types and touches no field.
// If the wanted type is not registered there is nothing to compare, and the reference passes.
void ReadContext::CheckRef(const std::type_index& targetType, bool targetIsObject,
                           const std::string& id, const YAML::Node& at) {
    auto it = ids_.find(id);
    if (it == ids_.end())
        Fail(at, "no object or component has id " + Printable(id, 80) + " in this file");
    if (targetIsObject) return;
    const rt::TypeInfo* want = rt::TypeRegistry::Instance().Find(targetType);
    if (!want) return;
    const Entry& e = it->second;
    auto fits = [&](const rt::TypeInfo* t) { return t && t->IsAssignableTo(*want); };
    if (!e.isObject) {
        if (!fits(e.type))
            Fail(at, "id " + Printable(id, 80) + " is a " +
                         (e.type ? e.type->fullName : std::string("component")) + ", not a " +
                         want->fullName);
        return;
    }
    // Every object has a Transform even when the file does not list it.
    if (const auto* tr = rt::TypeRegistry::Instance().Of<Transform>(); tr && fits(tr)) return;
    for (const auto& [c, t] : e.components)
        if (fits(t)) return;
    Fail(at, "object " + Printable(id, 80) + " has no " + want->fullName);
}

// Looks up by raw address; an empty result means the target has no id in this context.
std::string WriteContext::IdOf(const void* target) const {
    auto it = ids_.find(target);
    return it == ids_.end() ? std::string() : it->second;
}

// Returns the index of an equal entry or appends a new one. Writing targets A, B, A gives 0, 1, 0.
// Entries are only appended here, so indices already written stay valid.
size_t WriteContext::External(const ExternalTarget& t) {
    for (size_t i = 0; i < externals_.size(); ++i)
        if (externals_[i].object == t.object && externals_[i].component == t.component &&
            externals_[i].asset == t.asset)
            return i;
    externals_.push_back(t);
    return externals_.size() - 1;
}

}  // namespace engine
