/*
 * Plays the Java side of the bridge: a call names its class or object and its method by text, and
 * is passed to a C++ object that picks the action by that name. Static calls look the class up in
 * one locked table, while instance calls and proxy callbacks go straight to the object. Each of
 * these calls is recorded with its arguments and thread before it runs; field reads are not.
 * Unknown names and wrong arguments become a JavaException that carries the matching Java class
 * name. Reset brings the classes, settings and records back to a fresh start between runs.
 */
#include "android/Java.h"

#include <charconv>
#include <iostream>
#include <map>

#include "android/Device.h"
#include "android/JavaThread.h"
#include "android/Recorder.h"

namespace android {

namespace {
// The mutex covers the class table and both sinks. Static calls and sinks run after it is
// released, so they may use the bridge again.
struct BridgeState {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<JavaClass>, std::less<>> classes;
    Bridge::MessageSink messageSink;
    Bridge::LogSink logSink;
};
BridgeState& State() {
    static BridgeState s;
    return s;
}

template <class T>
std::string Number(T v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Being noreturn, it lets Arg end without a return value. Arguments are counted from zero in the
// message.
[[noreturn]] void BadArgument(size_t i, const char* expected) {
    throw JavaException("java.lang.IllegalArgumentException",
                        "argument " + std::to_string(i) + " is not " + expected);
}

// The stored type must match exactly and nothing is converted: an int32_t is refused where a long
// is asked for. The result refers into `args`, which must outlive it.
template <class T>
const T& Arg(const Args& args, size_t i, const char* expected) {
    if (i >= args.size()) BadArgument(i, expected);
    if (auto* p = std::get_if<T>(&args[i])) return *p;
    BadArgument(i, expected);
}
}  // namespace

// Gives one line of text for a value. The suffixes L and f tell a long and a float apart, but an
// int 3 and a double 3.0 both read 3. Quotes inside strings are not escaped.
std::string Describe(const Value& v) {
    struct V {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(int32_t i) const { return Number(i); }
        std::string operator()(int64_t i) const { return Number(i) + "L"; }
        std::string operator()(float f) const { return Number(f) + "f"; }
        std::string operator()(double d) const { return Number(d); }
        std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
        std::string operator()(const std::vector<std::string>& a) const {
            std::string out = "String[";
            // Two items give String["a", "b"].
            for (size_t i = 0; i < a.size(); ++i) out += (i ? ", \"" : "\"") + a[i] + "\"";
            return out + "]";
        }
        std::string operator()(const ObjectRef& o) const {
            if (!o) return "null";
            // A bundle is written out with its contents, such as Bundle{level:Int=3}; other
            // objects show only their class name.
            if (auto* b = dynamic_cast<const Bundle*>(o.get())) {
                std::string out = "Bundle{";
                bool first = true;
                for (const auto& e : b->Entries()) {
                    out += (first ? "" : ", ") + e.key + ":" + e.kind + "=" + Describe(e.value);
                    first = false;
                }
                return out + "}";
            }
            return o->ClassName();
        }
    };
    return std::visit(V{}, v);
}

std::string Describe(const Args& args) {
    std::string out;
    for (size_t i = 0; i < args.size(); ++i) out += (i ? ", " : "") + Describe(args[i]);
    return out;
}

const std::string& StringArg(const Args& args, size_t i) {
    return Arg<std::string>(args, i, "a String");
}
bool BoolArg(const Args& args, size_t i) {
    return Arg<bool>(args, i, "a boolean");
}
int32_t IntArg(const Args& args, size_t i) {
    return Arg<int32_t>(args, i, "an int");
}
int64_t LongArg(const Args& args, size_t i) {
    return Arg<int64_t>(args, i, "a long");
}
float FloatArg(const Args& args, size_t i) {
    return Arg<float>(args, i, "a float");
}
ObjectRef ObjectArg(const Args& args, size_t i) {
    // A null is a valid object argument and comes back as nullptr, so callers have to check. A
    // missing argument is still refused.
    if (i < args.size() && std::holds_alternative<std::monostate>(args[i])) return nullptr;
    return Arg<ObjectRef>(args, i, "an object");
}

// The end of the chain: a subclass handles the names it knows and passes the rest here, so a
// misspelt method throws and does not quietly return null.
Value JavaObject::Call(const std::string& method, const Args&) {
    throw JavaException("java.lang.NoSuchMethodError", className_ + "." + method);
}
Value JavaObject::GetField(const std::string& name) const {
    throw JavaException("java.lang.NoSuchFieldError", className_ + "." + name);
}

// ---- Bundle, HashMap, ArrayList, plain objects ---------------------------------

Value ThrowableObject::Call(const std::string& method, const Args& args) {
    if (method == "getMessage") return message_;
    if (method == "toString") return ClassName() + ": " + message_;
    return JavaObject::Call(method, args);
}

Value Bundle::Call(const std::string& method, const Args& args) {
    // The second text is kept as the kind of the entry, so the put method that was used can still
    // be told from the stored data.
    static const std::map<std::string, std::string, std::less<>> kinds = {
        {"putBoolean", "Boolean"}, {"putInt", "Int"},       {"putLong", "Long"},
        {"putFloat", "Float"},     {"putDouble", "Double"}, {"putString", "String"}};
    auto it = kinds.find(method);
    if (it != kinds.end()) {
        const std::string& key = StringArg(args, 0);
        const std::string& kind = it->second;
        if (args.size() != 2) BadArgument(1, kind.c_str());
        const Value& v = args[1];
        // The value must have the very type the method names; putInt with a long is refused. Only
        // putString accepts null.
        bool ok = (kind == "Boolean" && std::holds_alternative<bool>(v)) ||
                  (kind == "Int" && std::holds_alternative<int32_t>(v)) ||
                  (kind == "Long" && std::holds_alternative<int64_t>(v)) ||
                  (kind == "Float" && std::holds_alternative<float>(v)) ||
                  (kind == "Double" && std::holds_alternative<double>(v)) ||
                  (kind == "String" && (std::holds_alternative<std::string>(v) ||
                                        std::holds_alternative<std::monostate>(v)));
        if (!ok) BadArgument(1, kind.c_str());
        // Locked after the checks, so a refused put leaves the bundle as it was.
        std::lock_guard lock(mutex_);
        for (auto& e : entries_)
            if (e.key == key) {
                // A known key is overwritten in place, kind included. Keys therefore stay unique
                // and keep the order of their first put.
                e = {kind, key, v};
                return {};
            }
        entries_.push_back({kind, key, v});
        return {};
    }
    if (method == "size") {
        std::lock_guard lock(mutex_);
        return int32_t(entries_.size());
    }
    if (method == "containsKey") {
        const std::string& key = StringArg(args, 0);
        std::lock_guard lock(mutex_);
        for (const auto& e : entries_)
            if (e.key == key) return true;
        return false;
    }
    return JavaObject::Call(method, args);
}

// Returns a copy, so the caller can go through the entries while another thread puts more.
std::vector<Bundle::Entry> Bundle::Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

Value HashMap::Call(const std::string& method, const Args& args) {
    std::lock_guard lock(mutex_);
    if (method == "put") {
        const std::string& key = StringArg(args, 0);
        Value v = args.size() > 1 ? args[1] : Value{};
        // As in Java, put returns the value it replaced, or null for a new key.
        for (auto& [k, old] : entries_)
            if (k == key) return std::exchange(old, v);
        entries_.emplace_back(key, v);
        return {};
    }
    if (method == "get") {
        const std::string& key = StringArg(args, 0);
        for (const auto& [k, v] : entries_)
            if (k == key) return v;
        // Null stands both for a missing key and for a stored null.
        return {};
    }
    if (method == "size") return int32_t(entries_.size());
    return JavaObject::Call(method, args);
}

std::vector<std::pair<std::string, Value>> HashMap::Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

Value ArrayList::Call(const std::string& method, const Args& args) {
    if (method == "size") return int32_t(items_.size());
    if (method == "get") {
        int32_t i = IntArg(args, 0);
        // The list is fixed as far as calls go: only size and get are handled, and an index
        // outside 0 to size - 1 throws.
        if (i < 0 || size_t(i) >= items_.size())
            throw JavaException("java.lang.IndexOutOfBoundsException",
                                "Index " + std::to_string(i) + " out of bounds for length " +
                                    std::to_string(items_.size()));
        return items_[size_t(i)];
    }
    return JavaObject::Call(method, args);
}

Value FieldObject::GetField(const std::string& name) const {
    // Takes the first match, so a later field of the same name is hidden.
    for (const auto& [k, v] : fields_)
        if (k == name) return v;
    return JavaObject::GetField(name);
}

Value JavaClass::CallStatic(const std::string& method, const Args&) {
    throw JavaException("java.lang.NoSuchMethodError", name_ + "." + method);
}
Value JavaClass::GetStatic(const std::string& field) const {
    throw JavaException("java.lang.NoSuchFieldError", name_ + "." + field);
}

// ---- the bridge ------------------------------------------------------------------

void Bridge::RegisterClass(std::shared_ptr<JavaClass> cls) {
    if (!cls) return;
    std::lock_guard lock(State().mutex);
    // A class with the same name is replaced. std::move is only a cast here: `cls` is emptied by
    // the assignment itself, after Name() has been read.
    State().classes[cls->Name()] = std::move(cls);
}

// The returned pointer shares ownership, so the class stays alive for a running call even if
// another one is registered under its name meanwhile.
std::shared_ptr<JavaClass> Bridge::FindClass(const std::string& name) {
    std::lock_guard lock(State().mutex);
    auto it = State().classes.find(name);
    if (it == State().classes.end()) throw JavaException("java.lang.ClassNotFoundException", name);
    return it->second;
}

bool Bridge::HasClass(const std::string& name) {
    std::lock_guard lock(State().mutex);
    return State().classes.count(name) > 0;
}

Value Bridge::CallStatic(const std::string& className, const std::string& method,
                         const Args& args) {
    auto cls = FindClass(className);
    // Recorded after the lookup and before the call: an unknown class leaves no record, while an
    // unknown method does, although it throws.
    Recorder::Add({className, method, args, JavaThread::IsJavaThread()});
    return cls->CallStatic(method, args);
}

Value Bridge::Call(const ObjectRef& target, const std::string& method, const Args& args) {
    // A null target throws before anything is recorded.
    if (!target) throw JavaException("java.lang.NullPointerException", "call of " + method);
    Recorder::Add({target->ClassName(), method, args, JavaThread::IsJavaThread()});
    return target->Call(method, args);
}

Value Bridge::GetField(const ObjectRef& target, const std::string& name) {
    if (!target) throw JavaException("java.lang.NullPointerException", "field " + name);
    return target->GetField(name);
}

Value Bridge::GetStatic(const std::string& className, const std::string& field) {
    return FindClass(className)->GetStatic(field);
}

Value Bridge::InvokeProxy(const ObjectRef& proxy, const std::string& method, const Args& args) {
    auto* p = dynamic_cast<JavaProxy*>(proxy.get());
    // A null reference or an object that is not a proxy is ignored: nothing is recorded and the
    // result is null.
    if (!p) return {};
    Recorder::Add({p->InterfaceName(), method, args, JavaThread::IsJavaThread()});
    // Exceptions stop here. They are logged and the caller gets null, so a failing listener does
    // not break the code that notified it.
    try {
        return p->Invoke(method, args);
    } catch (const std::exception& e) {
        Log(4, "Uncaught exception in " + p->InterfaceName() + "." + method + ": " + e.what());
    } catch (...) {
        Log(4, "Uncaught exception in " + p->InterfaceName() + "." + method);
    }
    return {};
}

void Bridge::SetMessageSink(MessageSink sink) {
    std::lock_guard lock(State().mutex);
    State().messageSink = std::move(sink);
}

void Bridge::SendMessageToEngine(const std::string& objectName, const std::string& method,
                                 const std::string& arg) {
    MessageSink sink;
    {
        // The sink is copied under the lock and run outside it; called with the lock held, a sink
        // that uses the bridge would block on the same mutex.
        std::lock_guard lock(State().mutex);
        sink = State().messageSink;
    }
    // Recorded whether or not a sink is set, so a message that nobody receives can still be found
    // in the records.
    Recorder::Add({"engine", "SendMessage", {objectName, method, arg}, JavaThread::IsJavaThread()});
    if (sink)
        sink(objectName, method, arg);
    else
        Log(2, "No engine receives the message " + method + " for '" + objectName + "'.");
}

void Bridge::SetLogSink(LogSink sink) {
    std::lock_guard lock(State().mutex);
    State().logSink = std::move(sink);
}

void Bridge::Log(int level, const std::string& text) {
    LogSink sink;
    {
        std::lock_guard lock(State().mutex);
        sink = State().logSink;
    }
    if (sink)
        sink(level, text);
    else
        std::cerr << "android: " << text << '\n';
}

void Bridge::Reset() {
    // The Java thread is dealt with first, because its tasks may read the classes and settings
    // that are reset below.
    JavaThread::Clear();
    JavaThread::WaitIdle();
    // The classes are copied so that their Reset runs without the table lock and may use the
    // bridge. They stay registered, and both sinks stay set.
    std::vector<std::shared_ptr<JavaClass>> classes;
    {
        std::lock_guard lock(State().mutex);
        for (auto& [name, cls] : State().classes) classes.push_back(cls);
    }
    for (auto& cls : classes) cls->Reset();
    Device::ResetSettings();
    Device::SetPrivacyPopupPresenter(nullptr);
    // Cleared last, so that calls recorded during the resets are dropped too.
    Recorder::Clear();
}

}  // namespace android
