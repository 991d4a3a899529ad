#pragma once
// The world owns scenes and objects, runs the lifecycle and holds the state
// one Player steps: time, routines, timers and pending destroys. Systems
// (physics, rendering, input...) plug into the frame and hear about
// component changes through ISystem. Main thread only.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "engine/core/Timers.h"

namespace engine {

class World;

// Thrown by World::CreateObject once the world holds kMaxObjects objects.
class ObjectLimitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {
struct ContextBase {
    virtual ~ContextBase() = default;
};
template <class T>
struct ContextOf final : ContextBase {
    T value;
};
// Process-wide numbering of context types (type identity only, no state).
size_t NextContextSlot();
template <class T>
size_t ContextSlot() {
    static const size_t slot = NextContextSlot();
    return slot;
}
void ReleaseHandle(const Handle& h);
}  // namespace detail

// Hooks into the frame loop and the object lifecycle. Every hook is guarded.
class ISystem {
public:
    virtual ~ISystem() = default;

    virtual void OnBeginFrame() {}         // after time has advanced, before physics steps
    virtual void OnFixedStep(float dt) {}  // each physics step, after behaviours' FixedUpdate
    virtual void OnPreUpdate() {}          // after the physics steps, before Update
    virtual void OnPostUpdate() {}         // after Update, routines and timers
    virtual void OnRender() {}             // after LateUpdate
    virtual void OnEndFrame() {}           // after end-of-frame waits and pending destroys

    // Before its Awake.
    virtual void OnComponentAdded(Component& c) {}
    // The component became active and enabled / stopped being so (called
    // before its own OnEnable, after its own OnDisable).
    virtual void OnComponentEnabled(Component& c) {}
    virtual void OnComponentDisabled(Component& c) {}
    // After OnDestroy, just before its handles go empty.
    virtual void OnComponentDestroyed(Component& c) {}
    virtual void OnObjectDestroyed(Object& o) {}
    virtual void OnParentChanged(Transform& t) {}

    virtual void OnApplicationPause(bool paused) {}
    virtual void OnApplicationFocus(bool focused) {}
    virtual void OnApplicationQuit() {}
};

class Scene {
public:
    const std::string& Name() const { return name_; }
    const std::string& Path() const { return path_; }
    void SetPath(std::string path) { path_ = std::move(path); }
    int Handle() const { return handle_; }
    bool IsLoaded() const { return loaded_; }
    bool IsDontDestroyOnLoad() const { return dontDestroy_; }
    World& GetWorld() const { return *world_; }

    std::vector<Object*> RootObjects() const;
    size_t RootCount() const { return roots_.size() - holes_; }
    int RootIndexOf(const Object& o) const;
    void SetRootIndex(Object& o, int index);

private:
    friend class World;
    Scene(World& w, std::string name, std::string path, int handle)
        : world_(&w), name_(std::move(name)), path_(std::move(path)), handle_(handle) {}
    void AddRoot(Object& o);
    void RemoveRoot(Object& o);
    void Compact();

    World* world_;
    std::string name_;
    std::string path_;
    int handle_;
    bool loaded_ = true;
    bool dontDestroy_ = false;
    std::vector<Object*> roots_;  // removed entries are null until compacted
    size_t holes_ = 0;
};

class World {
public:
    World();
    // A world that never becomes current: a store of objects that nothing
    // steps (template prototypes).
    struct Unlisted {};
    explicit World(Unlisted);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The most recently made world that is still alive (or made current).
    static World* Current();
    void MakeCurrent();

    // ---- scenes
    Scene& CreateScene(std::string name, std::string path = {});
    // Destroys the scene's objects now (OnDisable, OnDestroy); objects kept
    // with DontDestroyOnLoad live in their own scene and stay.
    void UnloadScene(Scene& scene);
    // The scene new objects go to; an "Untitled" one is made when none is loaded.
    Scene& ActiveScene();
    bool SetActiveScene(Scene& scene);
    std::vector<Scene*> Scenes() const;  // loaded ones, in creation order
    Scene* FindScene(std::string_view name) const;
    Scene& DontDestroyOnLoadScene();
    // Root objects only.
    bool MoveObjectToScene(Object& object, Scene& scene);

    // ---- objects
    Object& CreateObject(std::string name, Scene* scene = nullptr);
    // Deferred to the end of the frame (or `delay` scaled seconds later); idempotent.
    void Destroy(Object& object, float delay = 0);
    void Destroy(Component& component, float delay = 0);
    // At once; for tools and tests.
    void DestroyImmediate(Object& object);
    void DestroyImmediate(Component& component);
    void DontDestroyOnLoad(Object& object);

    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (Object* o : LiveObjects(includeInactive))
            for (Component* c : o->Components())
                if (auto* t = dynamic_cast<T*>(c); t && !c->IsDestroyed()) out.push_back(t);
        return out;
    }
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (Object* o : LiveObjects(includeInactive))
            for (Component* c : o->Components())
                if (auto* t = dynamic_cast<T*>(c); t && !c->IsDestroyed()) return t;
        return nullptr;
    }
    // First active object with that name, or a path "Root/Child/Grandchild".
    Object* Find(std::string_view nameOrPath) const;
    Object* FindWithTag(std::string_view tag) const;
    std::vector<Object*> FindObjectsWithTag(std::string_view tag) const;
    // Objects not yet destroyed, in creation order.
    std::vector<Object*> LiveObjects(bool includeInactive = true) const;
    size_t ObjectCount() const { return objectCount_; }
    // Objects alive at once; creating one more throws ObjectLimitError, so
    // data that spawns without end (a pool of two billion, a template that
    // spawns itself) stops with a clear error instead of eating the machine.
    static constexpr size_t kMaxObjects = 100'000;

    // ---- what a library keeps for each world (its lists, settings, counters):
    // made on first use, destroyed with the world after its objects.
    template <class T>
    T& Context() {
        size_t i = detail::ContextSlot<T>();
        if (i >= contexts_.size()) contexts_.resize(i + 1);
        auto& c = contexts_[i];
        if (!c) {
            c = std::make_unique<detail::ContextOf<T>>();
            contextOrder_.push_back(i);
        }
        return static_cast<detail::ContextOf<T>&>(*c).value;
    }
    template <class T>
    T* FindContext() const {
        size_t i = detail::ContextSlot<T>();
        if (i >= contexts_.size() || !contexts_[i]) return nullptr;
        return &static_cast<detail::ContextOf<T>&>(*contexts_[i]).value;
    }
    // The current world's context, or null when there is no world.
    template <class T>
    static T* CurrentContext() {
        World* w = Current();
        return w ? &w->Context<T>() : nullptr;
    }
    // The current world's context; with no world (a tool, a bare test) one
    // kept for world-less use.
    template <class T>
    static T& CurrentContextOrWorldless() {
        if (T* t = CurrentContext<T>()) return *t;
        static T worldless;
        return worldless;
    }

    // ---- systems, in ascending order (equal orders keep insertion order)
    void AddSystem(ISystem* system, int order = 0);
    void RemoveSystem(ISystem* system);

    // ---- state the Player drives
    TimeState& GetTime() { return time_; }
    const TimeState& GetTime() const { return time_; }
    RoutineScheduler& Routines() { return routines_; }
    TimerScheduler& TimerList() { return timers_; }
    bool IsStepping() const { return stepping_; }

    void RunPendingStarts();
    void RunFixedUpdate();
    void RunUpdate();
    void RunLateUpdate();
    void ProcessDestroys();
    // Frees destroyed objects when no callback is on the stack.
    void FlushFreed();
    template <class F>
    void ForEachSystem(F&& fn) {
        ++systemsIterating_;
        for (size_t i = 0; i < systems_.size(); ++i)
            if (ISystem* s = systems_[i].system) Guarded(nullptr, [&] { fn(*s); });
        --systemsIterating_;
        CompactSystems();
    }
    void BroadcastApplicationPause(bool paused);
    void BroadcastApplicationFocus(bool focused);
    void BroadcastApplicationQuit();

    // ---- internals shared with Object, Component, Transform and AwakeBatch
    bool AttachComponent(Object& o, std::unique_ptr<Component> c, uint8_t mask, bool known);
    void SetActive(Object& o, bool active);
    void SyncComponent(Component& c);
    void Reparent(Transform& t, Transform* parent, bool worldPositionStays);
    void DropCallback(Behaviour& b, uint8_t bit);
    void BeginBatch() { ++batchDepth_; }
    void EndBatch();
    void SetStepping(bool s) { stepping_ = s; }
    detail::Handle AllocateHandle(void* target);

private:
    struct List {
        std::vector<Behaviour*> items;
        int slot = 0;
        size_t holes = 0;
        int iterating = 0;
        void Add(Behaviour* b);
        void Remove(Behaviour* b);
        void Compact();
    };
    struct PendingDestroy {
        Ref<Object> object;
        Ref<Component> component;
        double due = 0;
    };
    struct SystemEntry {
        ISystem* system;
        int order;
    };
    template <class F>
    void RunList(List& list, bool requireStarted, F&& call);
    void RefreshHierarchy(Object& o);
    void DestroyObjectNow(Object& o);
    void DestroyComponentNow(Component& c);
    void SetSceneRecursive(Object& o, Scene* s);
    void Notify(void (ISystem::*hook)(Component&), Component& c);
    void CompactSystems();
    void FreeIfIdle();
    Object* FindPath(std::string_view path) const;

    TimeState time_;
    RoutineScheduler routines_;
    TimerScheduler timers_;
    std::vector<std::unique_ptr<Scene>> scenes_;
    Scene* active_ = nullptr;
    Scene* dontDestroy_ = nullptr;
    int nextSceneHandle_ = 1;
    std::vector<Object*> objects_;  // creation order; null where destroyed
    size_t objectHoles_ = 0;
    size_t objectCount_ = 0;
    std::vector<Object*> freedObjects_;
    std::vector<Component*> freedComponents_;
    List update_, late_, fixed_, starts_;
    std::vector<PendingDestroy> pending_, delayed_;
    std::vector<SystemEntry> systems_;
    int systemsIterating_ = 0;
    bool systemsDirty_ = false;
    int batchDepth_ = 0;
    std::vector<Ref<Component>> batch_;
    bool stepping_ = false;
    bool tearingDown_ = false;
    detail::HandleTable handles_;
    uint16_t slot_ = 0;
    uint16_t slotGeneration_ = 0;
    std::vector<std::unique_ptr<detail::ContextBase>> contexts_;
    std::vector<size_t> contextOrder_;
};

// Components of one kind that their world keeps in a list, in the order they
// joined it (see Component::OnAttach).
template <class T>
struct ComponentList {
    std::vector<T*> items;
    void Add(T* c) { items.push_back(c); }
    // Newest first: pooled and short-lived ones sit at the back.
    void Remove(T* c) {
        for (size_t i = items.size(); i-- > 0;)
            if (items[i] == c) {
                items.erase(items.begin() + ptrdiff_t(i));
                return;
            }
    }
};

// The one system of a kind that a world runs (its physics, its rendering...).
template <class T>
struct SystemOfWorld {
    T* system = nullptr;
};

// Objects and components made while one is alive get Awake and OnEnable
// only when the outermost batch ends: first Awake for every active one in
// creation order, then OnEnable.
class AwakeBatch {
public:
    explicit AwakeBatch(World* world = World::Current());
    ~AwakeBatch();
    AwakeBatch(const AwakeBatch&) = delete;
    AwakeBatch& operator=(const AwakeBatch&) = delete;

private:
    World* world_;
};

// ---- free functions on the current world -----------------------------------

// In `scene`, or the current world's active scene. Throws std::logic_error
// when there is no world.
Object& CreateObject(std::string name, Scene* scene = nullptr);
void Destroy(Object& object, float delay = 0);
void Destroy(Component& component, float delay = 0);
void DestroyImmediate(Object& object);
void DestroyImmediate(Component& component);
void DontDestroyOnLoad(Object& object);

template <class T>
T* FindObjectOfType(bool includeInactive = false) {
    World* w = World::Current();
    return w ? w->FindObjectOfType<T>(includeInactive) : nullptr;
}
template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
    World* w = World::Current();
    return w ? w->FindObjectsOfType<T>(includeInactive) : std::vector<T*>{};
}

namespace detail {
// Callbacks on the stack; destroyed objects are freed only at depth 0.
struct DispatchScope {
    DispatchScope() { ++Depth(); }
    ~DispatchScope() { --Depth(); }
    static int& Depth() {
        static int depth = 0;
        return depth;
    }
};
}  // namespace detail

}  // namespace engine
