#pragma once
// The handles through which SDK code uses the bridge: a class by name and an
// object, with typed calls. Arguments convert from C++ (bool, int32_t,
// int64_t, float, double, strings, string vectors, objects, proxies); a
// result of the wrong kind is a java.lang.ClassCastException.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "android/Java.h"

namespace android {

class AndroidJavaObject;

namespace detail {
inline Value ToValue(bool v) {
    return v;
}
inline Value ToValue(int32_t v) {
    return v;
}
inline Value ToValue(int64_t v) {
    return v;
}
inline Value ToValue(float v) {
    return v;
}
inline Value ToValue(double v) {
    return v;
}
inline Value ToValue(const char* v) {
    return std::string(v);
}
inline Value ToValue(std::string v) {
    return v;
}
inline Value ToValue(std::vector<std::string> v) {
    return v;
}
inline Value ToValue(ObjectRef v) {
    return v;
}
template <class T>
requires std::is_base_of_v<JavaObject, T> Value ToValue(std::shared_ptr<T> v) {
    return ObjectRef(std::move(v));
}
Value ToValue(const AndroidJavaObject& v);

template <class R>
R FromValue(Value v);
}  // namespace detail

// A handle on a Java object; Dispose releases it (later calls are a
// NullPointerException).
class AndroidJavaObject {
public:
    AndroidJavaObject() = default;
    explicit AndroidJavaObject(ObjectRef object) : object_(std::move(object)) {}
    // `new className()` of a class that the bridge can construct (Bundle,
    // HashMap).
    static AndroidJavaObject New(const std::string& className);
    // `new className(message)` of java.lang.Exception, RuntimeException or
    // Throwable.
    static AndroidJavaObject New(const std::string& className, const std::string& message);

    template <class R = void, class... A>
    R Call(const std::string& method, A&&... args) const {
        Value v = Bridge::Call(Checked(), method, Args{detail::ToValue(std::forward<A>(args))...});
        if constexpr (!std::is_void_v<R>) return detail::FromValue<R>(std::move(v));
    }
    template <class R>
    R Get(const std::string& field) const {
        return detail::FromValue<R>(Bridge::GetField(Checked(), field));
    }
    void Dispose() { object_.reset(); }
    bool IsNull() const { return !object_; }
    const ObjectRef& Raw() const { return object_; }

private:
    const ObjectRef& Checked() const;
    ObjectRef object_;
};

// A handle on a Java class; opening an unknown class throws
// java.lang.ClassNotFoundException.
class AndroidJavaClass {
public:
    explicit AndroidJavaClass(std::string name);
    template <class R = void, class... A>
    R CallStatic(const std::string& method, A&&... args) const {
        Value v =
            Bridge::CallStatic(Checked(), method, Args{detail::ToValue(std::forward<A>(args))...});
        if constexpr (!std::is_void_v<R>) return detail::FromValue<R>(std::move(v));
    }
    template <class R>
    R GetStatic(const std::string& field) const {
        return detail::FromValue<R>(Bridge::GetStatic(Checked(), field));
    }
    void Dispose() { open_ = false; }
    const std::string& Name() const { return name_; }

private:
    const std::string& Checked() const;
    std::string name_;
    bool open_ = true;
};

}  // namespace android
