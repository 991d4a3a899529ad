#pragma once
// The Java bridge: Java classes by full name, static and instance calls by
// method name with typed arguments, field reads, object handles with
// release, and proxies through which SDK objects implement a named Java
// interface. Java exceptions reach the caller as JavaException. Every call
// made through the bridge is recorded (see Recorder.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace android {

class JavaObject;
using ObjectRef = std::shared_ptr<JavaObject>;

// A Java value: null, the primitive kinds, String, String[] or an object.
using Value = std::variant<std::monostate, bool, int32_t, int64_t, float, double, std::string,
                           std::vector<std::string>, ObjectRef>;
using Args = std::vector<Value>;

// A Java exception as the caller sees it: the exception's class and message.
class JavaException : public std::runtime_error {
public:
    JavaException(std::string javaClass, const std::string& message)
        : std::runtime_error(javaClass + ": " + message), javaClass_(std::move(javaClass)) {}
    const std::string& JavaClass() const { return javaClass_; }

private:
    std::string javaClass_;
};

// Java text of a value, for records and messages ("null", "true", "3", "\"a\"").
std::string Describe(const Value& v);
std::string Describe(const Args& args);

// Typed reads of a call's arguments; a wrong kind or a missing argument is
// the IllegalArgumentException a Java method would throw.
const std::string& StringArg(const Args& args, size_t i);
bool BoolArg(const Args& args, size_t i);
int32_t IntArg(const Args& args, size_t i);
int64_t LongArg(const Args& args, size_t i);
float FloatArg(const Args& args, size_t i);
ObjectRef ObjectArg(const Args& args, size_t i);  // null allowed

class JavaObject : public std::enable_shared_from_this<JavaObject> {
public:
    explicit JavaObject(std::string className) : className_(std::move(className)) {}
    virtual ~JavaObject() = default;
    const std::string& ClassName() const { return className_; }
    // NoSuchMethodError / NoSuchFieldError unless a class answers.
    virtual Value Call(const std::string& method, const Args& args);
    virtual Value GetField(const std::string& name) const;

private:
    std::string className_;
};

// java.lang.Exception and its kin: a class name and a message.
class ThrowableObject final : public JavaObject {
public:
    ThrowableObject(std::string className, std::string message)
        : JavaObject(std::move(className)), message_(std::move(message)) {}
    const std::string& Message() const { return message_; }
    Value Call(const std::string& method, const Args& args) override;

private:
    std::string message_;
};

// android.os.Bundle: typed entries in insertion order (a put replaces the
// value of an equal key in place).
class Bundle final : public JavaObject {
public:
    Bundle() : JavaObject("android.os.Bundle") {}
    Value Call(const std::string& method, const Args& args) override;
    struct Entry {
        std::string kind;  // "Boolean", "Int", "Long", "Float", "Double", "String"
        std::string key;
        Value value;
    };
    std::vector<Entry> Entries() const;

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

// java.util.HashMap with boxed values (and java.util.ArrayList for lists
// the simulated classes hand out).
class HashMap final : public JavaObject {
public:
    HashMap() : JavaObject("java.util.HashMap") {}
    Value Call(const std::string& method, const Args& args) override;
    std::vector<std::pair<std::string, Value>> Entries() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, Value>> entries_;
};

class ArrayList final : public JavaObject {
public:
    explicit ArrayList(std::vector<Value> items = {})
        : JavaObject("java.util.ArrayList"), items_(std::move(items)) {}
    Value Call(const std::string& method, const Args& args) override;

private:
    std::vector<Value> items_;
};

// A plain Java object with public fields only (entries of lists and such).
class FieldObject final : public JavaObject {
public:
    FieldObject(std::string className, std::vector<std::pair<std::string, Value>> fields)
        : JavaObject(std::move(className)), fields_(std::move(fields)) {}
    Value GetField(const std::string& name) const override;

private:
    std::vector<std::pair<std::string, Value>> fields_;
};

// An SDK object implementing a Java interface. The simulated classes call it
// back by method name through Bridge::InvokeProxy, on the Java thread.
class JavaProxy : public JavaObject {
public:
    explicit JavaProxy(std::string interfaceName) : JavaObject(std::move(interfaceName)) {}
    const std::string& InterfaceName() const { return ClassName(); }
    // Unknown methods are a NoSuchMethodError.
    virtual Value Invoke(const std::string& method, const Args& args) = 0;
};

// A simulated Java class: its static methods and fields, by name.
class JavaClass {
public:
    explicit JavaClass(std::string name) : name_(std::move(name)) {}
    virtual ~JavaClass() = default;
    const std::string& Name() const { return name_; }
    virtual Value CallStatic(const std::string& method, const Args& args);
    virtual Value GetStatic(const std::string& field) const;
    // Back to the state of a fresh process (tests).
    virtual void Reset() {}

private:
    std::string name_;
};

// The platform side of the bridge.
class Bridge {
public:
    // Replaces a class of the same name.
    static void RegisterClass(std::shared_ptr<JavaClass> cls);
    // java.lang.ClassNotFoundException for an unknown name.
    static std::shared_ptr<JavaClass> FindClass(const std::string& name);
    static bool HasClass(const std::string& name);

    // Calls made by the SDK, recorded with their arguments.
    static Value CallStatic(const std::string& className, const std::string& method,
                            const Args& args);
    static Value Call(const ObjectRef& target, const std::string& method, const Args& args);
    static Value GetField(const ObjectRef& target, const std::string& name);
    static Value GetStatic(const std::string& className, const std::string& field);

    // A simulated class calling an SDK proxy. An exception from the proxy is
    // logged, as the Java side would log an uncaught exception of a callback,
    // and the call answers null.
    static Value InvokeProxy(const ObjectRef& proxy, const std::string& method, const Args& args);

    // A message to an engine object by name, as a native plug-in sends one.
    // The host delivers it on its main thread; without a host it is dropped
    // with a logged warning.
    using MessageSink = std::function<void(const std::string& objectName, const std::string& method,
                                           const std::string& arg)>;
    static void SetMessageSink(MessageSink sink);
    static void SendMessageToEngine(const std::string& objectName, const std::string& method,
                                    const std::string& arg);

    // Where the stand-in's own messages go (default: standard error).
    // level: 1 info, 2 warning, 4 error.
    using LogSink = std::function<void(int level, const std::string& text)>;
    static void SetLogSink(LogSink sink);
    static void Log(int level, const std::string& text);

    // Back to a fresh process: every class reset, the Java thread idle, the
    // records cleared, the device settings back to their defaults.
    static void Reset();
};

}  // namespace android
