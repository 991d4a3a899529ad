/*
 * Runs the life of objects and components from creation to freeing. Creation, activation,
 * reparenting and destruction all lead to SyncComponent, which compares the wanted state with
 * effective_ and then updates the callback lists and calls Awake, OnEnable or OnDisable.
 * Destruction has two stages: callbacks run and handles are released first, while the memory waits
 * in freedObjects_ and freedComponents_ until FlushFreed finds no callback on the stack. Callbacks
 * may change the world in the middle of a walk, so removed entries become null holes, loops go by
 * index or over snapshots, and queued work is held through Ref.
 */
#include "engine/core/World.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include "engine/core/Debug.h"
#include "engine/core/Transform.h"

namespace engine {

namespace {
// The last entry is the current world. A function-local static is built on first use, so a World
// made during static initialisation finds it ready.
std::vector<World*>& LiveWorlds() {
    static std::vector<World*> worlds;
    return worlds;
}
// Slack for due times, so a delayed destroy does not wait another frame because summed time steps
// landed a hair short.
constexpr double kTimeEpsilon = 1e-6;

// Depth first, each parent before its children; RefreshHierarchy relies on that order. The result
// is a snapshot, so callbacks may alter the hierarchy while it is walked.
void CollectSubtree(Object& o, std::vector<Object*>& out) {
    out.push_back(&o);
    for (Transform* c : o.GetTransform().Children()) CollectSubtree(c->GetObject(), out);
}
}  // namespace

// ---- lists ---------------------------------------------------------------------

void World::List::Add(Behaviour* b) {
    // A listIndex_ of -1 means "not in this list", so adding twice has no effect.
    if (b->listIndex_[slot] >= 0) return;
    b->listIndex_[slot] = int32_t(items.size());
    items.push_back(b);
}

// Leaves a null instead of shifting the rest, so the other stored indices and a running loop stay
// valid. Removing an absent behaviour does nothing.
void World::List::Remove(Behaviour* b) {
    int32_t i = b->listIndex_[slot];
    if (i < 0) return;
    items[size_t(i)] = nullptr;
    b->listIndex_[slot] = -1;
    ++holes;
}

// Closes the holes in place and keeps the order: [A, null, B] becomes [A, B] and B's index goes
// from 2 to 1. Skipped during a run, since moving entries would make the loop miss some.
void World::List::Compact() {
    if (iterating || !holes) return;
    size_t j = 0;
    for (Behaviour* b : items)
        if (b) {
            b->listIndex_[slot] = int32_t(j);
            items[j++] = b;
        }
    items.resize(j);
    holes = 0;
}

// ---- World ---------------------------------------------------------------------

World::World() : World(Unlisted{}) {
    // The delegated constructor has already claimed a handle slot; joining the back of the list is
    // what makes this world current.
    LiveWorlds().push_back(this);
}

// The generation tells this world's handles from those of an earlier world that used the same
// slot.
detail::Handle World::AllocateHandle(void* target) {
    return handles_.Allocate(target, slot_, slotGeneration_);
}

World::World(Unlisted) : routines_(time_), timers_(time_) {
    // Each number picks the list's own cell in Behaviour::listIndex_, so the four must differ.
    update_.slot = 0;
    late_.slot = 1;
    fixed_.slot = 2;
    starts_.slot = 3;
    // Every world, listed or not, has a slot its handles name.
    auto& slots = detail::g_worldSlots;
    // Slot 0 is never given to a world. The table must already hold that entry, because a new one
    // is appended only when i equals the size.
    size_t i = 1;
    while (i < slots.size() && slots[i].table) ++i;
    if (i == slots.size()) {
        // slot_ has 16 bits, so 0xFFFF is the last index it can hold.
        if (i > 0xFFFF) throw std::length_error("World: too many live worlds");
        slots.emplace_back();
    }
    // A reused slot gets a new generation; on wrapping round, 0 is skipped, so no live world has
    // generation 0.
    if (++slots[i].generation == 0) slots[i].generation = 1;
    slots[i].table = &handles_;
    slot_ = uint16_t(i);
    slotGeneration_ = slots[i].generation;
}

// The order matters: objects go first with their callbacks, then routines and timers, then the
// memory, then the contexts that component destructors may still use. Only after that does the
// world leave the live list and give up its slot.
World::~World() {
    tearingDown_ = true;
    stepping_ = true;  // nothing is freed until the end
    // OnDestroy may create objects; a few passes catch those, then stop.
    for (int pass = 0; pass < 8 && objectCount_ > 0; ++pass) {
        // RootObjects returns a copy, so destroying roots does not disturb the inner loop. Scenes
        // are walked by index because a callback may cause one to be added.
        for (size_t i = 0; i < scenes_.size(); ++i)
            for (Object* o : scenes_[i]->RootObjects()) DestroyObjectNow(*o);
    }
    routines_.StopAll();
    timers_.Clear();
    stepping_ = false;
    {
        // Whatever is left (made during the last pass) is freed without callbacks.
        for (Object* o : objects_)
            if (o && !o->destroying_) {
                o->destroying_ = true;
                freedObjects_.push_back(o);
            }
    }
    // These were destroyed singly and already erased from their object's components_, so the loop
    // below does not delete them again.
    for (Component* c : freedComponents_) delete c;
    freedComponents_.clear();
    for (Object* o : freedObjects_) {
        for (Component* c : o->components_) delete c;
        o->components_.clear();
        delete o;
    }
    freedObjects_.clear();
    // What the libraries kept for this world goes after its objects, newest first.
    for (size_t i = contextOrder_.size(); i-- > 0;) contexts_[contextOrder_[i]].reset();
    contexts_.clear();
    auto& live = LiveWorlds();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // A null table marks the slot as free; the generation stays, for the next world to count on
    // from.
    detail::g_worldSlots[slot_].table = nullptr;
}

namespace detail {
// ContextSlot<T> calls this once per type and keeps the result, so the numbers stay dense enough
// to index contexts_.
size_t NextContextSlot() {
    static size_t next = 0;
    return next++;
}
}  // namespace detail

// When the current world dies, the one before it takes over: after making A and then B, destroying
// B makes A current again.
World* World::Current() {
    auto& live = LiveWorlds();
    return live.empty() ? nullptr : live.back();
}

// Takes out the old entry before appending, so a world is listed once at most.
void World::MakeCurrent() {
    auto& live = LiveWorlds();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    live.push_back(this);
}

Object& World::CreateObject(std::string name, Scene* scene) {
    if (scene && (scene->world_ != this || !scene->loaded_)) {
        Debug::LogError("CreateObject: the scene '" + scene->Name() +
                        "' is not loaded; using the active scene");
        scene = nullptr;
    }
    // Checked before anything is allocated, so a refusal adds no object. Destroyed objects no
    // longer count, even while their memory waits to be freed.
    if (objectCount_ >= kMaxObjects)
        throw ObjectLimitError("cannot create '" + name.substr(0, 80) + "': the world holds " +
                               std::to_string(objectCount_) + " objects, the most it may");
    if (!scene) scene = &ActiveScene();
    Object* o = new Object(*this, std::move(name));
    // Lets DestroyObjectNow clear the entry without a search.
    o->worldIndex_ = int32_t(objects_.size());
    objects_.push_back(o);
    ++objectCount_;
    o->scene_ = scene;
    o->dontDestroyOnLoad_ = scene->dontDestroy_;
    scene->AddRoot(*o);
    auto t = std::make_unique<Transform>();
    // Set before attaching, because AttachComponent refuses a Transform that is not the object's
    // own transform_. The zero mask, passed as known, spares it the callback lookup.
    o->transform_ = t.get();
    AttachComponent(*o, std::move(t), 0, true);
    return *o;
}

// Takes ownership in every case: on a refusal the unique_ptr deletes the component and the result
// is false. Otherwise the component is linked, announced to the systems and then either synced or
// queued for the open batch.
bool World::AttachComponent(Object& o, std::unique_ptr<Component> c, uint8_t mask, bool known) {
    if (!c) return false;
    if (o.destroying_) {
        Debug::LogError("AddComponent: the object '" + o.Name() + "' has been destroyed");
        return false;
    }
    if (c->object_) {
        Debug::LogError("AddComponent: the component already belongs to an object", &o);
        return false;
    }
    if (dynamic_cast<Transform*>(c.get()) && o.transform_ && o.transform_ != c.get()) {
        Debug::LogError("AddComponent: an object has exactly one Transform", &o);
        return false;
    }
    Component* p = c.release();
    p->object_ = &o;
    // A handle that does not name this world is given back and replaced by one from this world's
    // table.
    if (p->handle_.world != slot_ || p->handle_.worldGeneration != slotGeneration_) {
        detail::ReleaseHandle(p->handle_);
        p->handle_ = AllocateHandle(p);
    }
    if (!known) {
        // typeid of the dereferenced pointer yields the most derived class, so the mask belongs to
        // the real type and not to Component.
        if (auto m = detail::KnownCallbackMask(typeid(*p))) {
            mask = *m;
            known = true;
        } else if (dynamic_cast<Behaviour*>(p)) {
            mask = detail::kAllCallbacks;  // narrowed as the base handlers get called
        } else {
            mask = 0;
            known = true;
        }
    }
    p->callbacks_ = mask;
    p->callbacksKnown_ = known;
    o.components_.push_back(p);
    Guarded(&o, [&] { p->OnAttach(*this); });
    Notify(&ISystem::OnComponentAdded, *p);
    if (batchDepth_ > 0) {
        // The flag keeps SyncComponent from waking the component before EndBatch. The queue holds
        // a Ref because the component may be destroyed by then.
        p->batchPending_ = true;
        batch_.push_back(Ref<Component>(p));
    } else {
        SyncComponent(*p);
    }
    return true;
}

// Taking the hook as a member pointer lets one function serve all the component hooks; the call
// still reaches each system's override.
void World::Notify(void (ISystem::*hook)(Component&), Component& c) {
    if (systems_.empty()) return;
    ForEachSystem([&](ISystem& s) { (s.*hook)(c); });
}

// Brings a component in line with its flags and its object's state. Callers change the flags first
// and then call this; a repeated call with nothing changed makes no further callback.
void World::SyncComponent(Component& c) {
    if (c.destroyed_ || !c.object_) return;
    Object& o = *c.object_;
    bool active = o.activeInHierarchy_ && !o.destroying_ && !c.batchPending_ && !c.leaving_;
    if (active && !c.awoken_) {
        // Set before the call, so a sync from inside Awake does not run Awake again.
        c.awoken_ = true;
        // With the depth raised, a DestroyImmediate inside Awake cannot free c, which is read
        // again below.
        detail::DispatchScope scope;
        Guarded(&o, [&] { c.Awake(); });
    }
    // Worked out after Awake, which may have changed the answer. If Awake deactivates its own
    // object, want is false, effective_ is still false, and OnEnable is not called.
    bool want = c.awoken_ && !c.batchPending_ && !c.leaving_ && o.activeInHierarchy_ &&
                !o.destroying_ && c.enabled_;
    auto* b = dynamic_cast<Behaviour*>(&c);
    if (want == c.effective_) {
        // Routines started in Awake live on only if the behaviour got enabled.
        if (!want && b && b->RoutineCount() > 0) routines_.StopAllOf(*b);
        return;
    }
    // Stored before the callbacks, so an OnEnable that disables its own component gets a proper
    // OnDisable from the nested call.
    c.effective_ = want;
    detail::DispatchScope scope;
    if (want) {
        if (b) {
            if (b->callbacks_ & detail::kUpdate) update_.Add(b);
            if (b->callbacks_ & detail::kLateUpdate) late_.Add(b);
            if (b->callbacks_ & detail::kFixedUpdate) fixed_.Add(b);
            // Queued on each enable until Start has run once; later enables skip it.
            if (!b->started_) starts_.Add(b);
        }
        Notify(&ISystem::OnComponentEnabled, c);
        Guarded(&o, [&] { c.OnEnable(); });
    } else {
        if (b) {
            // Removal from a list it never joined does nothing, so the mask need not be checked
            // here.
            update_.Remove(b);
            late_.Remove(b);
            fixed_.Remove(b);
            starts_.Remove(b);
            routines_.StopAllOf(*b);
        }
        Guarded(&o, [&] { c.OnDisable(); });
        Notify(&ISystem::OnComponentDisabled, c);
    }
}

// May run while a list is being walked, since Remove only leaves a hole. A dropped kStart keeps
// its place in starts_, because RunPendingStarts must still set started_ before any Update can
// run.
void World::DropCallback(Behaviour& b, uint8_t bit) {
    b.callbacks_ &= uint8_t(~bit);
    if (bit & detail::kUpdate) update_.Remove(&b);
    if (bit & detail::kLateUpdate) late_.Remove(&b);
    if (bit & detail::kFixedUpdate) fixed_.Remove(&b);
}

void World::SetActive(Object& o, bool active) {
    if (o.destroying_ || o.activeSelf_ == active) return;
    o.activeSelf_ = active;
    RefreshHierarchy(o);
}

// Settles the active flags of the whole subtree before the first callback, so no callback sees a
// half-updated tree. Under a root that was switched off, a child with activeSelf_ true still ends
// up inactive.
void World::RefreshHierarchy(Object& o) {
    std::vector<Object*> sub;
    CollectSubtree(o, sub);
    for (Object* x : sub) {
        Object* parent = x->ParentObject();
        x->activeInHierarchy_ = x->activeSelf_ && (!parent || parent->activeInHierarchy_);
    }
    detail::DispatchScope scope;
    for (Object* x : sub)
        for (size_t i = 0; i < x->components_.size(); ++i) SyncComponent(*x->components_[i]);
}

void World::Reparent(Transform& t, Transform* parent, bool stays) {
    Object& o = t.GetObject();
    if (o.destroying_ || parent == t.parent_) return;
    if (parent) {
        // IsChildOf is true for the transform itself, so this also refuses making it its own
        // parent.
        if (parent->IsChildOf(t)) {
            Debug::LogError(
                "SetParent: '" + o.Name() + "' cannot become a child of its own descendant", &o);
            return;
        }
        if (parent->GetObject().destroying_ || &parent->GetObject().GetWorld() != this) {
            Debug::LogError("SetParent: the new parent of '" + o.Name() + "' has been destroyed",
                            &o);
            return;
        }
    }
    glm::vec3 wp{}, ws{};
    glm::quat wr{};
    // Read before the links change, since world values are composed from the parents.
    if (stays) {
        wp = t.Position();
        wr = t.Rotation();
        ws = t.LossyScale();
    }
    // A transform is linked in one place: its parent's children_ or, without a parent, its scene's
    // roots.
    if (t.parent_) {
        auto& c = t.parent_->children_;
        c.erase(std::remove(c.begin(), c.end(), &t), c.end());
    } else if (o.scene_) {
        o.scene_->RemoveRoot(o);
    }
    t.parent_ = parent;
    if (parent) {
        parent->children_.push_back(&t);
        // A subtree always follows its new parent into that parent's scene.
        if (parent->GetObject().scene_ != o.scene_)
            SetSceneRecursive(o, parent->GetObject().scene_);
    } else if (o.scene_) {
        o.scene_->AddRoot(o);
    }
    if (stays) {
        if (parent) {
            // Turns the saved world pose into values local to the new parent. World scale 6 under
            // a parent scale of 2 gives local 3; a parent scale of 0 gives 0 instead of a division
            // by zero, and that axis does not keep its world scale.
            t.localPosition_ = parent->InverseTransformPoint(wp);
            t.localRotation_ = glm::normalize(glm::inverse(parent->Rotation()) * wr);
            glm::vec3 ps = parent->LossyScale();
            t.localScale_ =
                glm::vec3(ps.x ? ws.x / ps.x : 0, ps.y ? ws.y / ps.y : 0, ps.z ? ws.z / ps.z : 0);
        } else {
            t.localPosition_ = wp;
            t.localRotation_ = wr;
            t.localScale_ = ws;
        }
    }
    t.MarkChanged();
    // The new parent may differ in active state, so components may be enabled or disabled here.
    // Systems hear of the move last, with pose and state settled.
    RefreshHierarchy(o);
    if (!systems_.empty()) ForEachSystem([&](ISystem& s) { s.OnParentChanged(t); });
}

void World::Destroy(Object& o, float delay) {
    if (o.destroying_ || &o.GetWorld() != this) return;
    // A zero, negative or non-finite delay means the next ProcessDestroys. At time 10 a delay of
    // 2.5 is due at 12.5. A delayed request leaves destroyRequested_ unset, so a plain Destroy can
    // still come first.
    if (delay > 0 && std::isfinite(delay)) {
        delayed_.push_back(PendingDestroy{Ref<Object>(o), {}, time_.time + delay});
        return;
    }
    if (o.destroyRequested_) return;
    o.destroyRequested_ = true;
    pending_.push_back(PendingDestroy{Ref<Object>(o), {}, 0});
}

void World::Destroy(Component& c, float delay) {
    if (c.destroyed_ || !c.object_) return;
    // Refused because the object's transform_ and its hierarchy links depend on it.
    if (dynamic_cast<Transform*>(&c)) {
        Debug::LogError("Destroying a Transform is not permitted; destroy the object instead",
                        c.object_);
        return;
    }
    if (delay > 0 && std::isfinite(delay)) {
        delayed_.push_back(PendingDestroy{{}, Ref<Component>(c), time_.time + delay});
        return;
    }
    if (c.destroyRequested_) return;
    c.destroyRequested_ = true;
    pending_.push_back(PendingDestroy{{}, Ref<Component>(c), 0});
}

void World::DestroyImmediate(Object& o) {
    {
        // The scope must close before FreeIfIdle, which would otherwise see a depth above 0 and
        // free nothing.
        detail::DispatchScope scope;
        DestroyObjectNow(o);
    }
    FreeIfIdle();
}

void World::DestroyImmediate(Component& c) {
    if (dynamic_cast<Transform*>(&c)) {
        Debug::LogError("Destroying a Transform is not permitted; destroy the object instead",
                        c.object_);
        return;
    }
    {
        detail::DispatchScope scope;
        DestroyComponentNow(c);
    }
    FreeIfIdle();
}

// Carries out the requested destroys but frees no memory; that is left to FlushFreed.
void World::ProcessDestroys() {
    if (!delayed_.empty()) {
        // Due ones join the pending list in the order of their due time.
        std::stable_sort(
            delayed_.begin(), delayed_.end(),
            [](const PendingDestroy& a, const PendingDestroy& b) { return a.due < b.due; });
        // The due ones now form a prefix. At time 12, an entry due at 12.0000005 is within the
        // slack and goes now.
        size_t n = 0;
        while (n < delayed_.size() && delayed_[n].due <= time_.time + kTimeEpsilon) ++n;
        for (size_t i = 0; i < n; ++i) pending_.push_back(delayed_[i]);
        delayed_.erase(delayed_.begin(), delayed_.begin() + long(n));
    }
    detail::DispatchScope scope;
    // OnDestroy may ask for more destroys; they are carried out in this pass too.
    for (size_t i = 0; i < pending_.size(); ++i) {
        // Copied, because a callback may append to pending_ and move its storage. A target already
        // destroyed, perhaps with its parent, leaves an empty Ref and is skipped.
        PendingDestroy p = pending_[i];
        if (Object* o = p.object.Get())
            DestroyObjectNow(*o);
        else if (Component* c = p.component.Get())
            DestroyComponentNow(*c);
    }
    pending_.clear();
}

// Each phase finishes for the whole subtree before the next: mark, OnDisable, OnDestroy, then
// detaching and releasing handles. An OnDestroy can therefore still reach the other objects of the
// subtree through their handles.
void World::DestroyObjectNow(Object& root) {
    if (root.destroying_) return;
    std::vector<Object*> sub;
    CollectSubtree(root, sub);
    for (Object* o : sub) {
        // Marked before any callback, so SyncComponent wants every component off and a nested
        // destroy of the same objects returns at once.
        o->destroying_ = true;
        o->destroyRequested_ = true;
    }
    detail::DispatchScope scope;
    for (Object* o : sub)
        for (size_t i = 0; i < o->components_.size(); ++i) SyncComponent(*o->components_[i]);
    for (Object* o : sub)
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i];
            // A component that never woke gets no OnDestroy.
            if (c->awoken_ && !c->destroyed_) Guarded(o, [&] { c->OnDestroy(); });
        }
    for (Object* o : sub) {
        for (Component* c : o->components_) {
            if (c->destroyed_) continue;
            c->destroyed_ = true;
            if (c->disposables_) {
                // Moved out first, so a Dispose that touches the component's own list does not
                // disturb this loop.
                auto list = std::move(*c->disposables_);
                c->disposables_.reset();
                for (auto& d : list) d.Dispose();
            }
            Notify(&ISystem::OnComponentDestroyed, *c);
            Guarded(o, [&] { c->OnDetach(*this); });
            handles_.Release(c->handle_);
        }
        if (o->disposables_) {
            auto list = std::move(*o->disposables_);
            o->disposables_.reset();
            for (auto& d : list) d.Dispose();
        }
        if (!systems_.empty()) ForEachSystem([&](ISystem& s) { s.OnObjectDestroyed(*o); });
        handles_.Release(o->handle_);
    }
    // Only the root is unlinked; the links inside the subtree go away with it.
    Transform& t = root.GetTransform();
    if (t.parent_) {
        auto& c = t.parent_->children_;
        c.erase(std::remove(c.begin(), c.end(), &t), c.end());
        t.parent_ = nullptr;
    } else if (root.scene_) {
        root.scene_->RemoveRoot(root);
    }
    for (Object* o : sub) {
        if (o->worldIndex_ >= 0) {
            objects_[size_t(o->worldIndex_)] = nullptr;
            o->worldIndex_ = -1;
            ++objectHoles_;
            --objectCount_;
        }
        freedObjects_.push_back(o);
    }
    // Compacts only when holes pass 64 and make up more than half, which keeps the cost per
    // destroy low: 65 holes in 129 entries qualify, 65 in 130 do not. Creation order is kept.
    if (objectHoles_ > 64 && objectHoles_ * 2 > objects_.size()) {
        size_t j = 0;
        for (Object* o : objects_)
            if (o) {
                o->worldIndex_ = int32_t(j);
                objects_[j++] = o;
            }
        objects_.resize(j);
        objectHoles_ = 0;
    }
}

void World::DestroyComponentNow(Component& c) {
    if (c.destroyed_ || c.leaving_ || !c.object_ || dynamic_cast<Transform*>(&c)) return;
    Object& o = *c.object_;
    if (o.destroying_) return;  // goes with its object
    c.destroyRequested_ = true;
    detail::DispatchScope scope;
    // Makes SyncComponent want the component off and stops a nested destroy. destroyed_ has to
    // wait, because SyncComponent returns early on it and OnDisable would be lost.
    c.leaving_ = true;
    SyncComponent(c);
    if (c.destroyed_) return;  // its object was destroyed meanwhile and took it along
    c.destroyed_ = true;
    if (c.awoken_) Guarded(&o, [&] { c.OnDestroy(); });
    if (c.disposables_) {
        auto list = std::move(*c.disposables_);
        c.disposables_.reset();
        for (auto& d : list) d.Dispose();
    }
    Notify(&ISystem::OnComponentDestroyed, c);
    Guarded(&o, [&] { c.OnDetach(*this); });
    handles_.Release(c.handle_);
    auto& comps = o.components_;
    // Erased so that the object does not delete it a second time; freedComponents_ owns it from
    // here.
    comps.erase(std::remove(comps.begin(), comps.end(), &c), comps.end());
    freedComponents_.push_back(&c);
}

// During a step the memory stays queued until a later FlushFreed.
void World::FreeIfIdle() {
    if (!stepping_ && detail::DispatchScope::Depth() == 0) FlushFreed();
}

void World::FlushFreed() {
    if (detail::DispatchScope::Depth() > 0) return;
    // Destructors may queue more, so each round works on lists moved out of the members and
    // repeats until both are empty.
    while (!freedObjects_.empty() || !freedComponents_.empty()) {
        auto comps = std::move(freedComponents_);
        freedComponents_.clear();
        for (Component* c : comps) delete c;
        auto objs = std::move(freedObjects_);
        freedObjects_.clear();
        for (Object* o : objs) {
            for (Component* c : o->components_) delete c;
            o->components_.clear();
            delete o;
        }
    }
}

template <class F>
void World::RunList(List& list, bool requireStarted, F&& call) {
    ++list.iterating;
    detail::DispatchScope scope;
    // Fixed at the start, so behaviours added during the run wait for the next one. Entries are
    // still read by index, because an addition may move the storage.
    const size_t n = list.items.size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = list.items[i];
        // Null means removed, perhaps earlier in this run. One enabled since the last
        // RunPendingStarts has not started and is passed over.
        if (!b || (requireStarted && !b->started_)) continue;
        // Caught for each behaviour, so one that throws does not keep the rest from running.
        try {
            call(*b);
        } catch (...) {
            detail::LogCurrentException(b->object_);
        }
    }
    --list.iterating;
    list.Compact();
}

void World::RunPendingStarts() {
    if (starts_.items.empty()) return;
    ++starts_.iterating;
    {
        detail::DispatchScope scope;
        // Starts that enable other behaviours queue them here; they start too.
        for (size_t i = 0; i < starts_.items.size(); ++i) {
            Behaviour* b = starts_.items[i];
            if (!b) continue;
            starts_.Remove(b);
            if (b->started_) continue;
            // Set before Start, so a behaviour that disables and enables itself there is not
            // queued again. It is set without a kStart bit too, since RunList checks it.
            b->started_ = true;
            if (b->callbacks_ & detail::kStart) Guarded(b->object_, [&] { b->Start(); });
        }
    }
    --starts_.iterating;
    starts_.Compact();
}

void World::RunFixedUpdate() {
    RunList(fixed_, true, [](Behaviour& b) { b.FixedUpdate(); });
}
void World::RunUpdate() {
    RunList(update_, true, [](Behaviour& b) { b.Update(); });
}
void World::RunLateUpdate() {
    RunList(late_, true, [](Behaviour& b) { b.LateUpdate(); });
}

void World::EndBatch() {
    // Only the outermost batch goes on; a call without an open batch is ignored.
    if (batchDepth_ <= 0 || --batchDepth_ > 0) return;
    // Moved out so that a batch opened by one of the callbacks below fills a fresh list.
    auto list = std::move(batch_);
    batch_.clear();
    for (auto& r : list)
        if (Component* c = r.Get()) c->batchPending_ = false;
    detail::DispatchScope scope;
    for (auto& r : list) {
        Component* c = r.Get();
        // An earlier Awake in this loop may have activated and so woken this one. Awake is called
        // here directly because SyncComponent would go straight on to OnEnable.
        if (!c || c->awoken_ || c->destroyed_) continue;
        Object& o = *c->object_;
        if (!o.activeInHierarchy_ || o.destroying_) continue;
        c->awoken_ = true;
        Guarded(&o, [&] { c->Awake(); });
    }
    for (auto& r : list)
        if (Component* c = r.Get()) SyncComponent(*c);
}

// The world stores the bare pointer and never deletes it, so the system must outlive its
// registration. With orders 0, 0, 5, a new 0 goes in at index 2. Adding a registered system again
// changes nothing, not even its order.
void World::AddSystem(ISystem* system, int order) {
    if (!system) return;
    for (auto& e : systems_)
        if (e.system == system) return;
    auto it = std::upper_bound(systems_.begin(), systems_.end(), order,
                               [](int o, const SystemEntry& e) { return o < e.order; });
    if (systemsIterating_ > 0) {
        // Keep indices stable while a hook runs: append; order applies after.
        systems_.push_back(SystemEntry{system, order});
        // Has CompactSystems sort the entry into place later. Until then it sits at the end, where
        // the running ForEachSystem loop still reaches it.
        systemsDirty_ = true;
        return;
    }
    systems_.insert(it, SystemEntry{system, order});
}

void World::RemoveSystem(ISystem* system) {
    for (auto& e : systems_)
        if (e.system == system) {
            // Nulled rather than erased, so a running ForEachSystem skips it and its indices hold.
            e.system = nullptr;
            systemsDirty_ = true;
        }
    CompactSystems();
}

void World::CompactSystems() {
    if (systemsIterating_ > 0 || !systemsDirty_) return;
    systemsDirty_ = false;
    systems_.erase(std::remove_if(systems_.begin(), systems_.end(),
                                  [](const SystemEntry& e) { return !e.system; }),
                   systems_.end());
    std::stable_sort(systems_.begin(), systems_.end(),
                     [](const SystemEntry& a, const SystemEntry& b) { return a.order < b.order; });
}

void World::BroadcastApplicationPause(bool paused) {
    detail::DispatchScope scope;
    // Walks a snapshot, while the scope above keeps its objects from being freed. effective_ is
    // read just before each call, so a behaviour disabled by an earlier callback is left out.
    for (Object* o : LiveObjects(false))
        for (size_t i = 0; i < o->components_.size(); ++i)
            if (auto* b = dynamic_cast<Behaviour*>(o->components_[i]); b && b->effective_)
                Guarded(o, [&] { b->OnApplicationPause(paused); });
    ForEachSystem([&](ISystem& s) { s.OnApplicationPause(paused); });
}

void World::BroadcastApplicationFocus(bool focused) {
    detail::DispatchScope scope;
    for (Object* o : LiveObjects(false))
        for (size_t i = 0; i < o->components_.size(); ++i)
            if (auto* b = dynamic_cast<Behaviour*>(o->components_[i]); b && b->effective_)
                Guarded(o, [&] { b->OnApplicationFocus(focused); });
    ForEachSystem([&](ISystem& s) { s.OnApplicationFocus(focused); });
}

void World::BroadcastApplicationQuit() {
    detail::DispatchScope scope;
    for (Object* o : LiveObjects(false))
        for (size_t i = 0; i < o->components_.size(); ++i)
            if (auto* b = dynamic_cast<Behaviour*>(o->components_[i]); b && b->effective_)
                Guarded(o, [&] { b->OnApplicationQuit(); });
    ForEachSystem([&](ISystem& s) { s.OnApplicationQuit(); });
}

std::vector<Object*> World::LiveObjects(bool includeInactive) const {
    std::vector<Object*> out;
    out.reserve(objectCount_);
    for (Object* o : objects_)
        if (o && !o->destroying_ && (includeInactive || o->activeInHierarchy_)) out.push_back(o);
    return out;
}

// "/A/B/C" splits into first "A" and rest "B/C", with A required to be a root. Without the leading
// slash, A may sit at any depth.
Object* World::FindPath(std::string_view path) const {
    bool rootOnly = !path.empty() && path.front() == '/';
    if (rootOnly) path.remove_prefix(1);
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    std::string_view rest =
        slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    // Several objects can share the first name, so a candidate whose remaining path fails or ends
    // at an inactive object does not stop the search.
    for (Object* o : objects_) {
        if (!o || o->destroying_ || o->name_ != first) continue;
        if (rootOnly && o->GetTransform().Parent()) continue;
        if (!o->scene_ || !o->scene_->loaded_) continue;
        Object* hit = o;
        if (!rest.empty()) {
            Transform* t = o->GetTransform().Find(rest);
            hit = t ? &t->GetObject() : nullptr;
        }
        if (hit && hit->activeInHierarchy_) return hit;
    }
    return nullptr;
}

Object* World::Find(std::string_view name) const {
    if (name.find('/') != std::string_view::npos) return FindPath(name);
    for (Object* o : objects_)
        if (o && !o->destroying_ && o->activeInHierarchy_ && o->name_ == name) return o;
    return nullptr;
}

Object* World::FindWithTag(std::string_view tag) const {
    for (Object* o : objects_)
        if (o && !o->destroying_ && o->activeInHierarchy_ && o->tag_ == tag) return o;
    return nullptr;
}

std::vector<Object*> World::FindObjectsWithTag(std::string_view tag) const {
    std::vector<Object*> out;
    for (Object* o : objects_)
        if (o && !o->destroying_ && o->activeInHierarchy_ && o->tag_ == tag) out.push_back(o);
    return out;
}

// ---- AwakeBatch and free functions ------------------------------------------

AwakeBatch::AwakeBatch(World* world) : world_(world) {
    // With a null world the batch does nothing, so one can be opened where no world exists.
    if (world_) world_->BeginBatch();
}
AwakeBatch::~AwakeBatch() {
    if (world_) world_->EndBatch();
}

Object& CreateObject(std::string name, Scene* scene) {
    // A given scene decides the world, even if another one is current.
    World* w = scene ? &scene->GetWorld() : World::Current();
    if (!w) throw std::logic_error("engine: CreateObject needs a World");
    return w->CreateObject(std::move(name), scene);
}
void Destroy(Object& o, float delay) {
    o.GetWorld().Destroy(o, delay);
}
void Destroy(Component& c, float delay) {
    // A component without an object has no world to ask, so the request is dropped.
    if (c.TryGetObject()) c.GetObject().GetWorld().Destroy(c, delay);
}
void DestroyImmediate(Object& o) {
    o.GetWorld().DestroyImmediate(o);
}
void DestroyImmediate(Component& c) {
    if (c.TryGetObject()) c.GetObject().GetWorld().DestroyImmediate(c);
}
void DontDestroyOnLoad(Object& o) {
    o.GetWorld().DontDestroyOnLoad(o);
}

}  // namespace engine
