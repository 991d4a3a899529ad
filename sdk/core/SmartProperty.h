#pragma once
// A value holder that announces its changes.

#include <any>
#include <atomic>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include "runtime/core/Exceptions.h"
#include "sdk/core/LazyEvent.h"

namespace Quorvane {

template <class T = void>
class ISmartProperty;

// The untyped view of any smart property.
template <>
class ISmartProperty<void> {
public:
    virtual ~ISmartProperty() = default;
    virtual std::any UntypedValue() const = 0;
    // An empty value sets the default; a value of another type is an
    // invalid-cast error.
    virtual void SetUntypedValue(const std::any& value) = 0;
    // Raised with the property after each change.
    virtual rt::Event<ISmartProperty<void>&>& ValueChangedUntyped() = 0;
};

template <class T>
class ISmartProperty : public ISmartProperty<void> {
public:
    virtual const T& Value() const = 0;
    virtual void SetValue(T value) = 0;
    virtual rt::Event<const T&>& ValueChanged() = 0;
    virtual rt::Event<const T&, const T&>& ValueChangedFrom() = 0;
};

template <class T>
class SmartProperty : public ISmartProperty<T> {
public:
    SmartProperty() = default;
    explicit SmartProperty(T value) : storedValue_(std::move(value)) {}
    // The value made in place from what T is made of (a text for a string).
    template <class U>
    SmartProperty(std::in_place_t, U&& source) : storedValue_(std::forward<U>(source)) {}
    SmartProperty(const SmartProperty&) = delete;
    SmartProperty& operator=(const SmartProperty&) = delete;

    const T& Value() const override { return Stored(); }
    // Equal values change nothing; otherwise the change is announced.
    void SetValue(T value) override {
        if (value == Stored()) return;
        T previous = std::exchange(storedValue_, std::move(value));
        OnValueChanged(previous);
    }
    // Stores without announcing; false when the value was equal.
    bool Update(T value) {
        if (value == Stored()) return false;
        storedValue_ = std::move(value);
        return true;
    }
    // Announces a change made silently with Update.
    void SendUpdateEvent(const T& previous) { OnValueChanged(previous); }

    rt::Event<const T&>& ValueChanged() override { return events_.Get().valueChanged; }
    rt::Event<const T&, const T&>& ValueChangedFrom() override {
        return events_.Get().valueChangedFrom;
    }
    rt::Event<ISmartProperty<void>&>& SmartPropertyValueChanged() {
        return events_.Get().smartPropertyValueChanged;
    }

    std::any ContentObject() const { return Stored(); }
    void SetContentObject(const std::any&) {}

    // "null" is not a value a string can hold here, so only the text itself.
    std::string ToString() const {
        const T& v = Stored();
        if constexpr (std::is_same_v<T, std::string>) {
            return v;
        } else if constexpr (std::is_same_v<T, bool>) {
            return v ? "True" : "False";
        } else if constexpr (std::is_enum_v<T>) {
            return std::to_string(static_cast<std::underlying_type_t<T>>(v));
        } else {
            return std::to_string(v);
        }
    }

    // ISmartProperty<void>
    std::any UntypedValue() const override { return Stored(); }
    void SetUntypedValue(const std::any& value) override {
        if (!value.has_value()) {
            SetValue(T{});
            return;
        }
        const T* typed = std::any_cast<T>(&value);
        if (!typed) throw rt::InvalidCastException();
        SetValue(T(*typed));
    }
    rt::Event<ISmartProperty<void>&>& ValueChangedUntyped() override {
        return SmartPropertyValueChanged();
    }

    virtual ~SmartProperty() = default;

protected:
    // Called first on every announcement.
    virtual void ValueChange() {}

    // A subclass that makes its value only when first asked sets pending_
    // and makes storedValue_ in Realize, which runs once, under a lock so
    // that readers on two threads do not both make it.
    virtual void Realize() {}
    const T& Stored() const {
        if (pending_.load(std::memory_order_acquire)) {
            static std::mutex realizing;
            std::lock_guard lock(realizing);
            if (pending_.load(std::memory_order_relaxed)) {
                auto* self = const_cast<SmartProperty*>(this);
                self->Realize();
                self->pending_.store(false, std::memory_order_release);
            }
        }
        return storedValue_;
    }

    T storedValue_{};
    std::atomic<bool> pending_{false};

private:
    void OnValueChanged(const T& previous) {
        ValueChange();
        Events* e = events_.Find();
        if (!e) return;
        // Handlers get the value as it was announced, even if one changes it.
        const T current = Stored();
        e->valueChanged.Raise(current);
        e->valueChangedFrom.Raise(current, previous);
        e->smartPropertyValueChanged.Raise(static_cast<ISmartProperty<void>&>(*this));
    }

    struct Events {
        rt::Event<const T&> valueChanged;
        rt::Event<const T&, const T&> valueChangedFrom;
        rt::Event<ISmartProperty<void>&> smartPropertyValueChanged;
    };
    LazyBox<Events> events_;
};

using StringProperty = SmartProperty<std::string>;

}  // namespace Quorvane
