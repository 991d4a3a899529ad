#pragma once
// Pools of reusable elements: the last released is the next taken, an
// element destroyed from outside is dropped when met, and an optional limit
// on idle elements destroys what comes back over it. Main thread only.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace Quorvane {

// How a pool tells that an element still exists, that two records are the
// same element, and makes one without a creator.
template <class T>
struct PoolElementTraits {
    static bool IsAlive(const T&) { return true; }
    static bool Same(const T& a, const T& b) { return a == b; }
    static T Make() { return T{}; }
};
template <class U>
struct PoolElementTraits<std::shared_ptr<U>> {
    static bool IsAlive(const std::shared_ptr<U>& e) { return e != nullptr; }
    static bool Same(const std::shared_ptr<U>& a, const std::shared_ptr<U>& b) { return a == b; }
    static std::shared_ptr<U> Make() { return std::make_shared<U>(); }
};
template <class U>
struct PoolElementTraits<engine::Ref<U>> {
    // An element whose destroy is pending counts as gone already.
    static bool IsAlive(const engine::Ref<U>& e) {
        U* target = e.Get();
        return target && !target->IsDestroyed();
    }
    // By handle, so a destroyed element is still told apart from another.
    static bool Same(const engine::Ref<U>& a, const engine::Ref<U>& b) {
        return a.Index() == b.Index() && a.Generation() == b.Generation();
    }
    static engine::Ref<U> Make() { return {}; }
};

template <class T>
class IObjectPool {
public:
    virtual ~IObjectPool() = default;
    virtual int32_t Count() const = 0;
    virtual int32_t Active() const = 0;
    virtual int32_t Inactive() const = 0;
    virtual uint32_t MaximumInactiveElements() const = 0;
    virtual void SetMaximumInactiveElements(uint32_t value) = 0;
    virtual T Get() = 0;
    virtual void Release(T element) = 0;
    virtual void Clear() = 0;
    virtual void Populate(int32_t count) = 0;
};

template <class T>
class BaseObjectPool : public IObjectPool<T> {
    using Traits = PoolElementTraits<T>;

public:
    // Elements made by the pool and not destroyed, in use or idle.
    int32_t Count() const override { return count_; }
    int32_t Active() const override { return count_ - Inactive(); }
    int32_t Inactive() const override { return int32_t(stack_.size()); }
    // 0: no limit.
    uint32_t MaximumInactiveElements() const override { return maximumInactive_; }
    void SetMaximumInactiveElements(uint32_t value) override { maximumInactive_ = value; }

    T Get() override {
        T element = Traits::Make();
        for (;;) {
            if (stack_.empty()) {
                element = CreateElement();
                ++count_;
                break;
            }
            element = std::move(stack_.back());
            stack_.pop_back();
            if (Traits::IsAlive(element)) break;
            --count_;  // destroyed while idle
        }
        objectsInUse_.push_back(element);
        OnObjectTaken(element);
        return element;
    }

    // An element the pool did not hand out (or that came back already) is
    // ignored.
    void Release(T element) override {
        auto it = std::find_if(objectsInUse_.begin(), objectsInUse_.end(),
                               [&](const T& e) { return Traits::Same(e, element); });
        if (it == objectsInUse_.end()) return;
        objectsInUse_.erase(it);
        if ((maximumInactive_ != 0 && stack_.size() >= maximumInactive_) ||
            !Traits::IsAlive(element)) {
            OnObjectReturned(element);
            DestroyElement(element);
            --count_;
            return;
        }
        stack_.push_back(element);
        OnObjectReturned(element);
    }

    // Destroys the idle elements; those in use stay counted, so releasing
    // them later keeps the figures right.
    void Clear() override {
        while (!stack_.empty()) {
            T element = std::move(stack_.back());
            stack_.pop_back();
            DestroyElement(element);
            --count_;
        }
        // Elements destroyed from outside while in use are no longer counted.
        std::erase_if(objectsInUse_, [this](const T& e) {
            if (Traits::IsAlive(e)) return false;
            --count_;
            return true;
        });
    }

    void Populate(int32_t count) override {
        while (int32_t(stack_.size()) < count) {
            stack_.push_back(CreateElement());
            ++count_;
        }
    }

    // The idle elements, last released on top, and those handed out.
    const std::vector<T>& Stack() const { return stack_; }
    const std::vector<T>& ObjectsInUse() const { return objectsInUse_; }

protected:
    virtual T CreateElement() = 0;
    virtual void DestroyElement(T& element) = 0;
    virtual void OnObjectTaken(T&) {}
    virtual void OnObjectReturned(T&) {}

private:
    std::vector<T> stack_;
    std::vector<T> objectsInUse_;
    int32_t count_ = 0;
    uint32_t maximumInactive_ = 0;
};

template <class T>
class ObjectPool : public BaseObjectPool<T> {
public:
    using Creator = std::function<T()>;
    using Callback = std::function<void(T&)>;

    ObjectPool() = default;
    ObjectPool(Creator creator, Callback destructor)
        : creator_(std::move(creator)), destructor_(std::move(destructor)) {}
    ObjectPool(Creator creator, Callback destructor, Callback resetter)
        : creator_(std::move(creator)),
          destructor_(std::move(destructor)),
          resetter_(std::move(resetter)) {}
    ObjectPool(Creator creator, Callback destructor, int32_t initialCount)
        : ObjectPool(std::move(creator), std::move(destructor)) {
        this->Populate(initialCount);
    }
    ObjectPool(Creator creator, Callback destructor, Callback resetter, int32_t initialCount)
        : ObjectPool(std::move(creator), std::move(destructor), std::move(resetter)) {
        this->Populate(initialCount);
    }

protected:
    T CreateElement() override {
        return creator_ ? creator_() : PoolElementTraits<T>::Make();
    }
    void DestroyElement(T& element) override {
        if (destructor_) destructor_(element);
    }
    void OnObjectReturned(T& element) override {
        if (resetter_) resetter_(element);
    }

private:
    Creator creator_;
    Callback destructor_;
    Callback resetter_;
};

}  // namespace Quorvane
