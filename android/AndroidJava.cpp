/*
 * Converts between C++ types and the bridge's Value, and guards the handles that SDK code calls
 * through. A call takes its target from Checked, which throws after Dispose, and its typed result
 * passes through FromValue, which accepts the exact kind or throws a Java-style exception. The New
 * functions build the few objects that C++ code may construct by class name.
 */
#include "android/AndroidJava.h"

namespace android {

namespace detail {
Value ToValue(const AndroidJavaObject& v) {
    return v.Raw();
}

namespace {
// Matches the exact alternative and does no widening: an int32_t result read as int64_t throws
// instead of converting. The value is moved out on success, so v is still whole when Describe
// needs it for the message.
template <class T>
T Expect(Value&& v, const char* javaType) {
    if (auto* p = std::get_if<T>(&v)) return std::move(*p);
    throw JavaException("java.lang.ClassCastException",
                        Describe(v) + " cannot be cast to " + javaType);
}
}  // namespace

template <>
bool FromValue<bool>(Value v) {
    return Expect<bool>(std::move(v), "boolean");
}
template <>
int32_t FromValue<int32_t>(Value v) {
    return Expect<int32_t>(std::move(v), "int");
}
template <>
int64_t FromValue<int64_t>(Value v) {
    return Expect<int64_t>(std::move(v), "long");
}
template <>
float FromValue<float>(Value v) {
    return Expect<float>(std::move(v), "float");
}
template <>
double FromValue<double>(Value v) {
    return Expect<double>(std::move(v), "double");
}
template <>
std::string FromValue<std::string>(Value v) {
    // Java null becomes an empty string, so a caller cannot tell the two apart. The numeric and
    // boolean versions have no such rule and throw on null.
    if (std::holds_alternative<std::monostate>(v)) return {};
    return Expect<std::string>(std::move(v), "java.lang.String");
}
template <>
std::vector<std::string> FromValue<std::vector<std::string>>(Value v) {
    if (std::holds_alternative<std::monostate>(v)) return {};
    return Expect<std::vector<std::string>>(std::move(v), "java.lang.String[]");
}
template <>
AndroidJavaObject FromValue<AndroidJavaObject>(Value v) {
    // Null gives an empty handle, which IsNull can test; calling through it throws.
    if (std::holds_alternative<std::monostate>(v)) return AndroidJavaObject();
    return AndroidJavaObject(Expect<ObjectRef>(std::move(v), "java.lang.Object"));
}
}  // namespace detail

AndroidJavaObject AndroidJavaObject::New(const std::string& className) {
    if (className == "android.os.Bundle") return AndroidJavaObject(std::make_shared<Bundle>());
    if (className == "java.util.HashMap") return AndroidJavaObject(std::make_shared<HashMap>());
    throw JavaException("java.lang.ClassNotFoundException", className);
}

AndroidJavaObject AndroidJavaObject::New(const std::string& className, const std::string& message) {
    if (className == "java.lang.Exception" || className == "java.lang.RuntimeException" ||
        className == "java.lang.Throwable")
        return AndroidJavaObject(std::make_shared<ThrowableObject>(className, message));
    throw JavaException("java.lang.ClassNotFoundException", className);
}

const ObjectRef& AndroidJavaObject::Checked() const {
    if (!object_) throw JavaException("java.lang.NullPointerException", "released object");
    return object_;
}

// The lookup result is dropped; the call is made so that a bad name fails here and not at the
// first use.
AndroidJavaClass::AndroidJavaClass(std::string name) : name_(std::move(name)) {
    (void)Bridge::FindClass(name_);
}

const std::string& AndroidJavaClass::Checked() const {
    // Dispose clears the flag but keeps name_, so the message can still say which class was
    // released.
    if (!open_) throw JavaException("java.lang.NullPointerException", "released class " + name_);
    return name_;
}

}  // namespace android
