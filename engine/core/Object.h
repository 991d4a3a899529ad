#pragma once
// Engine objects and their components. An Object has a name, tag, layer,
// active flag, a scene, a Transform (always its first component) and its
// other components. Components get the engine's lifecycle handlers:
//   Awake        when the object is first active (or when an AwakeBatch ends)
//   OnEnable     when the component becomes active and enabled
//   Start        once, before its first per-frame step
//   FixedUpdate  each physics step;  Update, LateUpdate  each frame
//   OnDisable    when it stops being active and enabled (and before destroy)
//   OnDestroy    when it is destroyed (only if it was awoken)
// Handlers are plain virtuals; every call is guarded (a throw is logged).
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "runtime/core/Reflected.h"

namespace engine {

class Object;
class Transform;
class Scene;
class World;
class Disposable;

namespace detail {
enum CallbackBits : uint8_t {
    kStart = 1,
    kUpdate = 2,
    kLateUpdate = 4,
    kFixedUpdate = 8,
    kAllCallbacks = 15
};
}  // namespace detail

class Component : public rt::Reflected {
public:
    Component();
    ~Component() override;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // The owning object; valid once the component has been added.
    engine::Object& GetObject() const { return *object_; }
    engine::Object& GameObject() const { return *object_; }
    const engine::Object* TryGetObject() const { return object_; }
    Transform& GetTransform() const;
    const std::string& Name() const;
    bool CompareTag(std::string_view tag) const;

    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;

    void SendMessage(std::string_view name) const;
    template <class T>
    void SendMessage(std::string_view name, const T& arg) const;
    void BroadcastMessage(std::string_view name) const;
    template <class T>
    void BroadcastMessage(std::string_view name, const T& arg) const;

    // True once a destroy of this component or its object has been carried
    // out or is due at the end of this frame.
    bool IsDestroyed() const;
    // Active in hierarchy and (for behaviours) enabled, with OnEnable run.
    bool IsEffectivelyEnabled() const { return effective_; }

    uint32_t HandleIndex() const { return handle_.index; }
    uint32_t HandleGeneration() const { return handle_.generation; }
    const detail::Handle& HandleOf() const { return handle_; }

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

protected:
    // The component joined its object's world (before Awake) / leaves it
    // (after OnDestroy): where a library keeps it in a list of that world.
    virtual void OnAttach(World& world) {}
    virtual void OnDetach(World& world) {}

    bool enabled_ = true;  // only behaviours can change it

private:
    friend class World;
    friend class engine::Object;
    friend class Behaviour;
    friend class Disposable;

    engine::Object* object_ = nullptr;
    detail::Handle handle_;
    uint8_t callbacks_ = 0;
    bool callbacksKnown_ = false;
    bool awoken_ = false;
    bool effective_ = false;
    bool started_ = false;
    bool batchPending_ = false;
    bool destroyRequested_ = false;
    bool leaving_ = false;  // being destroyed right now
    bool destroyed_ = false;
    int32_t listIndex_[4] = {-1, -1, -1, -1};  // update, late, fixed, pending start
    std::unique_ptr<std::vector<Disposable>> disposables_;
};

class Behaviour : public Component {
public:
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;

    // Runs the first step now. Refused (empty handle, error logged) while the
    // behaviour is not active and enabled.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(const RoutineHandle& handle);
    void StopAllRoutines();
    bool IsRunning(const RoutineHandle& handle) const;
    size_t RoutineCount() const { return routines_.size(); }

    virtual void Start();
    virtual void Update();
    virtual void LateUpdate();
    virtual void FixedUpdate();
    virtual void OnApplicationPause(bool paused) {}
    virtual void OnApplicationFocus(bool focused) {}
    virtual void OnApplicationQuit() {}
    // Contacts: a behaviour implements the physics layers' receivers
    // (ContactReceiver2D, ContactReceiver) to hear of them.

private:
    friend class RoutineScheduler;
    void DropCallback(uint8_t bit);
    std::vector<RoutineState*> routines_;
};

namespace detail {
#define ENGINE_DETECT_OVERRIDE(Name)                                                \
    template <class T, class = void>                                                \
    struct HasPublic##Name : std::false_type {};                                    \
    template <class T>                                                              \
    struct HasPublic##Name<T, std::void_t<decltype(&T::Name)>> : std::true_type {}; \
    template <class T>                                                              \
    constexpr bool Overrides##Name() {                                              \
        if constexpr (!HasPublic##Name<T>::value)                                   \
            return true; /* hidden by a non-public override */                      \
        else                                                                        \
            return !std::is_same_v<decltype(&T::Name), void (Behaviour::*)()>;      \
    }
ENGINE_DETECT_OVERRIDE(Start)
ENGINE_DETECT_OVERRIDE(Update)
ENGINE_DETECT_OVERRIDE(LateUpdate)
ENGINE_DETECT_OVERRIDE(FixedUpdate)
#undef ENGINE_DETECT_OVERRIDE

// Which per-frame handlers T overrides, so the loop calls only those.
template <class T>
constexpr uint8_t CallbackMaskOf() {
    if constexpr (!std::is_base_of_v<Behaviour, T>) {
        return 0;
    } else {
        return uint8_t((OverridesStart<T>() ? kStart : 0) | (OverridesUpdate<T>() ? kUpdate : 0) |
                       (OverridesLateUpdate<T>() ? kLateUpdate : 0) |
                       (OverridesFixedUpdate<T>() ? kFixedUpdate : 0));
    }
}
void RememberCallbackMask(std::type_index type, uint8_t mask);
std::optional<uint8_t> KnownCallbackMask(std::type_index type);
template <class T>
void RememberCallbackMaskOf() {
    static const bool once = (RememberCallbackMask(typeid(T), CallbackMaskOf<T>()), true);
    (void)once;
}
}  // namespace detail

class Object final {
public:
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    int Layer() const { return layer_; }
    // 0..31; anything else is refused with an error.
    void SetLayer(int layer);

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    Scene* GetScene() const { return scene_; }
    World& GetWorld() const { return *world_; }
    Transform& GetTransform() const { return *transform_; }

    template <class T>
    T* AddComponent() {
        static_assert(std::is_base_of_v<Component, T>, "components derive from engine::Component");
        detail::RememberCallbackMaskOf<T>();
        auto c = std::make_unique<T>();
        T* p = c.get();
        return AddComponentImpl(std::move(c), detail::CallbackMaskOf<T>(), true) ? p : nullptr;
    }
    // For components made by name; null (and the component freed) when refused.
    Component* AddComponent(std::unique_ptr<Component> component);

    template <class T>
    T* GetComponent() const {
        for (Component* c : components_)
            if (auto* t = dynamic_cast<T*>(c); t && !c->destroyed_) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (Component* c : components_)
            if (auto* t = dynamic_cast<T*>(c); t && !c->destroyed_) out.push_back(t);
        return out;
    }
    // This object, then its parents.
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const {
        for (const Object* o = this; o; o = o->ParentObject())
            if (includeInactive || o->activeInHierarchy_)
                if (T* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    // This object, then its descendants depth first.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (size_t i = 0, n = ChildObjectCount(); i < n; ++i)
            if (T* t = ChildObject(i)->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren(out, includeInactive);
        return out;
    }
    const std::vector<Component*>& Components() const { return components_; }

    // Calls the method of that name on every component whose registered type
    // has one (TypeRegistry methods). An argument must have the method's
    // argument type; a mismatch is logged and that component skipped.
    void SendMessage(std::string_view name) { Dispatch(name, nullptr, typeid(void), false); }
    template <class T>
    void SendMessage(std::string_view name, const T& arg) {
        DispatchValue(name, arg, false);
    }
    // The same for this object and every active descendant.
    void BroadcastMessage(std::string_view name) { Dispatch(name, nullptr, typeid(void), true); }
    template <class T>
    void BroadcastMessage(std::string_view name, const T& arg) {
        DispatchValue(name, arg, true);
    }

    // True once a destroy has been carried out or is due at the end of this frame.
    bool IsDestroyed() const { return destroyRequested_ || destroying_; }

    uint32_t HandleIndex() const { return handle_.index; }
    uint32_t HandleGeneration() const { return handle_.generation; }
    const detail::Handle& HandleOf() const { return handle_; }

    Object* ParentObject() const;
    size_t ChildObjectCount() const;
    Object* ChildObject(size_t i) const;

private:
    friend class World;
    friend class Transform;
    friend class Scene;
    friend class Component;
    friend class Behaviour;
    friend class Disposable;
    Object(World& world, std::string name);
    ~Object();

    bool AddComponentImpl(std::unique_ptr<Component> c, uint8_t mask, bool maskKnown);
    void Dispatch(std::string_view name, const void* arg, std::type_index type, bool broadcast);
    template <class T>
    void DispatchValue(std::string_view name, const T& arg, bool broadcast) {
        if constexpr (std::is_convertible_v<const T&, const char*>) {
            std::string s(arg);
            Dispatch(name, &s, typeid(std::string), broadcast);
        } else {
            Dispatch(name, &arg, typeid(T), broadcast);
        }
    }
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy_) return;
        for (Component* c : components_)
            if (auto* t = dynamic_cast<T*>(c); t && !c->destroyed_) out.push_back(t);
        for (size_t i = 0, n = ChildObjectCount(); i < n; ++i)
            ChildObject(i)->CollectInChildren(out, includeInactive);
    }

    World* world_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroyRequested_ = false;
    bool destroying_ = false;  // destroy carried out; freed at a safe point
    bool dontDestroyOnLoad_ = false;
    Scene* scene_ = nullptr;
    Transform* transform_ = nullptr;
    std::vector<Component*> components_;
    detail::Handle handle_;
    int32_t worldIndex_ = -1;
    int32_t rootIndex_ = -1;
    std::unique_ptr<std::vector<Disposable>> disposables_;
};

// ---- component forwarders ----------------------------------------------------

template <class T>
T* Component::GetComponent() const {
    return object_ ? object_->GetComponent<T>() : nullptr;
}
template <class T>
std::vector<T*> Component::GetComponents() const {
    return object_ ? object_->GetComponents<T>() : std::vector<T*>{};
}
template <class T>
T* Component::GetComponentInParent(bool includeInactive) const {
    return object_ ? object_->GetComponentInParent<T>(includeInactive) : nullptr;
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return object_ ? object_->GetComponentInChildren<T>(includeInactive) : nullptr;
}
template <class T>
std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
    return object_ ? object_->GetComponentsInChildren<T>(includeInactive) : std::vector<T*>{};
}
template <class T>
void Component::SendMessage(std::string_view name, const T& arg) const {
    if (object_) object_->SendMessage(name, arg);
}
template <class T>
void Component::BroadcastMessage(std::string_view name, const T& arg) const {
    if (object_) object_->BroadcastMessage(name, arg);
}

}  // namespace engine

#include "engine/core/Transform.h"
