/*
 * Connects components and objects to the world that holds them. Constructors take a handle from a
 * world's table, and destructors run the disposables and then release that handle through the
 * world slot. Activation, attachment and callback lists are left to the World, so much of the code
 * here checks state and forwards. Messages find their method by name through the TypeRegistry, so
 * a component whose type is not registered with that method is passed over.
 */
#include "engine/core/Object.h"
#include "engine/core/RegisterTypes.h"

#include <mutex>
#include <unordered_map>

#include "engine/core/Debug.h"
#include "engine/core/Timers.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "runtime/core/TypeRegistry.h"

namespace engine {

// ---- handles -------------------------------------------------------------------

namespace detail {

// Reuses the most recently freed index before growing the table. The entry keeps the generation
// that Release raised, so a handle to the previous target no longer matches: slot 5 freed at
// generation 3 is handed out again as 5 with generation 4.
Handle HandleTable::Allocate(void* target, uint16_t world, uint16_t worldGeneration) {
    uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = uint32_t(entries_.size());
        entries_.push_back(HandleEntry{});
    }
    entries_[index].target = target;
    return Handle{index, entries_[index].generation, world, worldGeneration};
}

// Index 0 stands for no handle and is ignored. So is a second release of the same handle: the
// first one cleared the target and raised the generation, so the index cannot enter free_ twice.
void HandleTable::Release(const Handle& h) {
    if (h.index == 0 || h.index >= entries_.size()) return;
    HandleEntry& e = entries_[h.index];
    if (!e.target || e.generation != h.generation) return;
    e.target = nullptr;
    if (++e.generation == 0) e.generation = 1;
    free_.push_back(h.index);
}

// Goes through the world slot, since the holder of a handle may outlive its world. A slot whose
// generation has moved on is left alone, so an old handle cannot release an entry in a later
// world's table.
void ReleaseHandle(const Handle& h) {
    if (h.world == 0 || h.world >= g_worldSlots.size()) return;
    WorldSlot& s = g_worldSlots[h.world];
    if (s.table && s.generation == h.worldGeneration) s.table->Release(h);
}

namespace {
std::unordered_map<std::type_index, uint8_t>& Masks() {
    static std::unordered_map<std::type_index, uint8_t> m;
    return m;
}
std::mutex& MaskMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

void RememberCallbackMask(std::type_index type, uint8_t mask) {
    std::lock_guard lock(MaskMutex());
    Masks()[type] = mask;
}

// An empty result means the type was never recorded, which differs from a mask of 0, a type known
// to override none of the handlers.
std::optional<uint8_t> KnownCallbackMask(std::type_index type) {
    std::lock_guard lock(MaskMutex());
    auto it = Masks().find(type);
    if (it == Masks().end()) return std::nullopt;
    return it->second;
}
}  // namespace detail

namespace {
std::unordered_map<std::type_index, RefFieldAccess>& RefAccesses() {
    static std::unordered_map<std::type_index, RefFieldAccess> m;
    return m;
}
}  // namespace

void AddRefFieldAccess(std::type_index refType, RefFieldAccess access) {
    RefAccesses().emplace(refType, access);
}

const RefFieldAccess* FindRefFieldAccess(const rt::ValueType& type) {
    auto it = RefAccesses().find(type.cpp);
    // Map elements stay put when the map rehashes, so the pointer remains good as more types are
    // added.
    return it == RefAccesses().end() ? nullptr : &it->second;
}

// ---- Component -----------------------------------------------------------------

// Made in the current world's table; moved when it joins another world.
Component::Component() {
    if (World* w = World::Current()) handle_ = w->AllocateHandle(this);
}

namespace {
// The list is moved out and the member reset before the first Dispose, so a Dispose that reaches
// back to the owner finds no list instead of the one being walked.
void DisposeAll(std::unique_ptr<std::vector<Disposable>>& list) {
    if (!list) return;
    auto items = std::move(*list);
    list.reset();
    for (auto& d : items) d.Dispose();
}
}  // namespace

Component::~Component() {
    DisposeAll(disposables_);
    detail::ReleaseHandle(handle_);
}

Transform& Component::GetTransform() const {
    return object_->GetTransform();
}

const std::string& Component::Name() const {
    static const std::string empty;
    return object_ ? object_->Name() : empty;
}

bool Component::CompareTag(std::string_view tag) const {
    return object_ && object_->CompareTag(tag);
}

bool Component::IsDestroyed() const {
    return destroyRequested_ || destroyed_ || leaving_ || (object_ && object_->IsDestroyed());
}

void Component::SendMessage(std::string_view name) const {
    if (object_) object_->SendMessage(name);
}

void Component::BroadcastMessage(std::string_view name) const {
    if (object_) object_->BroadcastMessage(name);
}

// ---- Behaviour -----------------------------------------------------------------

void Behaviour::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (object_) object_->GetWorld().SyncComponent(*this);
}

bool Behaviour::IsActiveAndEnabled() const {
    return effective_;
}

RoutineHandle Behaviour::StartRoutine(Routine routine) {
    if (!routine.Valid()) return {};
    // Allowed from Awake on (the object active, the behaviour enabled).
    bool canRun = object_ && !leaving_ && !destroyed_ && enabled_ && awoken_ &&
                  object_->ActiveInHierarchy() && !object_->destroying_;
    if (!canRun) {
        Debug::LogError("StartRoutine: the routine could not start because '" + Name() +
                            "' is not active and enabled",
                        object_);
        return {};
    }
    return object_->GetWorld().Routines().Start(*this, std::move(routine));
}

// Only this behaviour's own routines are searched, so a handle from another behaviour is ignored.
// The loop returns right after Stop and so does not go on iterating a list that Stop may have
// changed.
void Behaviour::StopRoutine(const RoutineHandle& handle) {
    if (!handle.IsRunning()) return;
    for (RoutineState* st : routines_)
        if (RoutineScheduler::HandleOf(*st) == handle) {
            st->scheduler->Stop(*st);
            return;
        }
}

void Behaviour::StopAllRoutines() {
    if (object_ && !routines_.empty()) object_->GetWorld().Routines().StopAllOf(*this);
}

bool Behaviour::IsRunning(const RoutineHandle& handle) const {
    if (!handle.IsRunning()) return false;
    for (RoutineState* st : routines_)
        if (RoutineScheduler::HandleOf(*st) == handle) return true;
    return false;
}

// The base handlers only run for a type whose overrides were not known when
// it was added; the first call shows the handler is not overridden.
void Behaviour::DropCallback(uint8_t bit) {
    // With a known mask nothing is dropped, so an override that calls the base handler keeps
    // getting its calls.
    if (callbacksKnown_ || !object_) return;
    object_->GetWorld().DropCallback(*this, bit);
}
void Behaviour::Start() {
    DropCallback(detail::kStart);
}
void Behaviour::Update() {
    DropCallback(detail::kUpdate);
}
void Behaviour::LateUpdate() {
    DropCallback(detail::kLateUpdate);
}
void Behaviour::FixedUpdate() {
    DropCallback(detail::kFixedUpdate);
}

// ---- Object --------------------------------------------------------------------

Object::Object(World& world, std::string name) : world_(&world), name_(std::move(name)) {
    handle_ = world.AllocateHandle(this);
}

Object::~Object() {
    DisposeAll(disposables_);
    detail::ReleaseHandle(handle_);
}

void Object::SetLayer(int layer) {
    if (layer < 0 || layer > 31) {
        Debug::LogError("SetLayer: a layer must be between 0 and 31, got " + std::to_string(layer),
                        this);
        return;
    }
    layer_ = layer;
}

void Object::SetActive(bool active) {
    world_->SetActive(*this, active);
}

Component* Object::AddComponent(std::unique_ptr<Component> component) {
    Component* p = component.get();
    return AddComponentImpl(std::move(component), 0, false) ? p : nullptr;
}

bool Object::AddComponentImpl(std::unique_ptr<Component> c, uint8_t mask, bool maskKnown) {
    return world_->AttachComponent(*this, std::move(c), mask, maskKnown);
}

Object* Object::ParentObject() const {
    Transform* p = transform_ ? transform_->Parent() : nullptr;
    return p ? &p->GetObject() : nullptr;
}

size_t Object::ChildObjectCount() const {
    return transform_ ? transform_->ChildCount() : 0;
}

Object* Object::ChildObject(size_t i) const {
    Transform* c = transform_ ? transform_->GetChild(i) : nullptr;
    return c ? &c->GetObject() : nullptr;
}

// Targets are gathered first and called afterwards, so a handler that changes the hierarchy does
// not alter which objects are visited. A broadcast includes this object even when it is inactive,
// while an inactive child cuts off its whole subtree.
void Object::Dispatch(std::string_view name, const void* arg, std::type_index type,
                      bool broadcast) {
    if (destroying_) return;
    std::vector<Object*> targets;
    if (broadcast) {
        std::vector<Object*> stack{this};
        while (!stack.empty()) {
            Object* o = stack.back();
            stack.pop_back();
            targets.push_back(o);
            auto& kids = o->GetTransform().Children();
            // Children are pushed last to first because the stack pops the newest: with children A
            // and B, A and its active descendants come before B.
            for (size_t i = kids.size(); i-- > 0;)
                if (kids[i]->GetObject().activeInHierarchy_) stack.push_back(&kids[i]->GetObject());
        }
    } else {
        targets.push_back(this);
    }
    const auto& registry = rt::TypeRegistry::Instance();
    detail::DispatchScope scope;
    for (Object* o : targets) {
        // Copied because a handler may add or remove components while the loop runs. The Refs let
        // a component destroyed by an earlier handler be noticed and skipped.
        std::vector<Ref<Component>> comps(o->components_.begin(), o->components_.end());
        for (auto& ref : comps) {
            Component* c = ref.Get();
            if (!c || c->leaving_) continue;
            const rt::TypeInfo* info = registry.TypeOf(*c);
            const rt::MethodInfo* m = info ? info->FindMethod(name) : nullptr;
            if (!m || !m->owner || !m->owner->cast) continue;
            // The method may belong to a base type, so the pointer is first converted to that
            // owner's type, which invoke works on.
            void* self = m->owner->cast(c);
            if (!self) continue;
            if (m->arg) {
                // Types must match exactly, with no conversion: an int sent to a method taking a
                // float is skipped. A message sent without an argument fails here too, as arg is
                // null.
                if (!arg || m->arg->cpp != type) {
                    Debug::LogWarning("SendMessage " + std::string(name) + ": " + info->fullName +
                                          "." + std::string(name) +
                                          " takes another argument type; not called",
                                      o);
                    continue;
                }
                Guarded(o, [&] { m->invoke(self, arg); });
            } else {
                // A handler without a parameter takes the message with any argument.
                Guarded(o, [&] { m->invoke(self, nullptr); });
            }
        }
    }
}

void RegisterObject(rt::TypeRegistry& reg) {
    reg.Register<Component>("Engine.Component", "Engine").Abstract();
    // SetEnabled is bindable: data switches renderers and colliders on and off.
    RegisterComponent<Behaviour>("Engine.Behaviour", "Engine")
        .Base<Component>()
        .Abstract()
        .Method("SetEnabled", &Behaviour::SetEnabled);
}

}  // namespace engine
