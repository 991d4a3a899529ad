/*
 * Simulates in C++ the Java classes that SDK code calls on an Android device, from analytics and
 * remote configuration to the main looper. Calls arrive by method name, and names a class does not
 * know go to its base class or end in a NoSuchMethodError. Answers come from Device::Settings;
 * those meant for a listener or for the engine are posted to JavaThread, so they arrive after the
 * call, while analytics and crash calls are appended to files as JSON lines. State shared between
 * threads sits behind mutexes, which are released before a listener is called.
 * RegisterSimulatedClasses must run before the bridge can find these classes.
 */
#include "android/Classes.h"
#include "android/WebViews.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "android/Device.h"
#include "android/Java.h"
#include "android/JavaThread.h"

namespace android {

namespace {

std::string JsonText(const std::string& s) {
    std::string out = "\"";
    // The bytes are read as unsigned so that UTF-8 bytes from 0x80 up pass through unchanged. As
    // signed char they would be negative and fall into the control-character branch below.
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += char(c);
                }
        }
    }
    return out + "\"";
}

// Declared ahead because bundles and values call each other: a bundle inside a bundle becomes a
// nested JSON object.
std::string JsonValue(const Value& v);

std::string JsonBundle(const Bundle& b) {
    std::string out = "{";
    bool first = true;
    for (const auto& e : b.Entries()) {
        out += (first ? "" : ",") + JsonText(e.key) + ":" + JsonValue(e.value);
        first = false;
    }
    return out + "}";
}

// Turns a Value into JSON by kind: null and empty references give null, strings are quoted,
// bundles become objects. Any other Java object is reduced to its class name as a string, so its
// contents are not recorded.
std::string JsonValue(const Value& v) {
    if (std::holds_alternative<std::monostate>(v)) return "null";
    if (auto* s = std::get_if<std::string>(&v)) return JsonText(*s);
    if (auto* o = std::get_if<ObjectRef>(&v)) {
        if (auto* b = dynamic_cast<const Bundle*>(o->get())) return JsonBundle(*b);
        return *o ? JsonText((*o)->ClassName()) : "null";
    }
    // What is left is written as Describe gives it. A description that ends in L, such as 42L,
    // loses the letter because a JSON number has no type suffix.
    std::string d = Describe(v);
    if (!d.empty() && (d.back() == 'L' || d.back() == 'f')) d.pop_back();
    if (d == "inf" || d == "-inf" || d == "nan") return JsonText(d);
    return d;
}

// One JSON object per line under the user data folder; kept in memory only
// when no folder is set.
class JsonLines {
public:
    explicit JsonLines(std::string relative) : relative_(std::move(relative)) {}
    // Writes the type first and then the fields in the order given. An event "start" with a bundle
    // holding mode "easy" becomes {"type":"event","name":"start","params":{"mode":"easy"}}.
    void Append(const std::string& kind, const std::vector<std::pair<std::string, Value>>& fields) {
        std::string line = "{\"type\":" + JsonText(kind);
        for (const auto& [k, v] : fields) line += "," + JsonText(k) + ":" + JsonValue(v);
        line += "}";
        // The path is asked for on every call, so a change of folder takes effect with the next
        // line. An empty path drops the line without a warning.
        std::string path = Device::UserFile(relative_);
        if (path.empty()) return;
        // Held from creating the folder to writing the line, so lines from different threads do
        // not mix. It also guards warned_.
        std::lock_guard lock(mutex_);
        std::error_code ec;
        // The error code is not looked at: if the folder could not be made, opening the file fails
        // and is handled below.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        std::ofstream out(path, std::ios::app | std::ios::binary);
        if (!out) {
            // Logged once per record file object, so a folder that cannot be written does not fill
            // the log with one warning per call.
            if (!warned_) Bridge::Log(2, "Cannot write the device record " + path + ".");
            warned_ = true;
            return;
        }
        out << line << '\n';
    }

private:
    std::string relative_;
    std::mutex mutex_;
    bool warned_ = false;
};

// Refuses a null listener while the caller is still on the stack. Otherwise the failure would show
// up later, in a task on the Java thread.
ObjectRef ProxyArg(const Args& args, size_t i) {
    ObjectRef p = ObjectArg(args, i);
    if (!p) throw JavaException("java.lang.NullPointerException", "listener is null");
    return p;
}

// An object whose methods are handled by the class that made it.
class MethodObject final : public JavaObject {
public:
    using Handler = std::function<Value(const std::string&, const Args&)>;
    // Handlers that capture this hold a plain pointer to the class that made them. That class
    // object must therefore outlive the objects it hands out.
    MethodObject(std::string className, Handler handler)
        : JavaObject(std::move(className)), handler_(std::move(handler)) {}
    Value Call(const std::string& method, const Args& args) override {
        Value v = handler_(method, args);
        return v;
    }

private:
    Handler handler_;
};

// Handlers answer NoSuchMethod by throwing this; MethodObject keeps the text.
[[noreturn]] void NoSuchMethod(const std::string& cls, const std::string& method) {
    throw JavaException("java.lang.NoSuchMethodError", cls + "." + method);
}

// ---- analytics -------------------------------------------------------------------

class AnalyticsClass final : public JavaClass {
public:
    AnalyticsClass() : JavaClass(names::Analytics) {}

    Value CallStatic(const std::string& method, const Args& args) override {
        if (method == "logEvent") {
            const std::string& name = StringArg(args, 0);
            ObjectRef bundle = args.size() > 1 ? ObjectArg(args, 1) : nullptr;
            // A null bundle is accepted and recorded as null params. A wrong object is refused
            // before the counter moves, so a refused event is neither counted nor written.
            if (args.size() > 1 && bundle && !dynamic_cast<Bundle*>(bundle.get()))
                throw JavaException("java.lang.IllegalArgumentException", "not a Bundle");
            // Counted before the write, so the count also includes events whose line is dropped
            // for lack of a folder.
            ++events_;
            lines_.Append("event",
                          {{"name", name}, {"params", args.size() > 1 ? args[1] : Value{}}});
            return {};
        }
        if (method == "setConsent") {
            lines_.Append("consent", {{"granted", BoolArg(args, 0)}});
            return {};
        }
        if (method == "setUserId") {
            lines_.Append("user_id", {{"id", StringArg(args, 0)}});
            return {};
        }
        if (method == "setUserProperty") {
            lines_.Append("user_property",
                          {{"name", StringArg(args, 0)}, {"value", StringArg(args, 1)}});
            return {};
        }
        if (method == "getInstance") return Instance();
        return JavaClass::CallStatic(method, args);
    }

    // Forgets the count, the instance and the listener, but leaves the record file as it is. A
    // callback already posted then finds no listener and does nothing, and the next getInstance
    // makes a new object.
    void Reset() override {
        events_ = 0;
        std::lock_guard lock(mutex_);
        instance_.reset();
        listener_.reset();
    }

    std::atomic<size_t> events_{0};

private:
    // Created on first request and then shared, so repeated getInstance calls return the same Java
    // object until Reset.
    ObjectRef Instance() {
        std::lock_guard lock(mutex_);
        if (!instance_)
            instance_ = std::make_shared<MethodObject>(
                names::Analytics,
                [this](const std::string& m, const Args& a) { return OnInstance(m, a); });
        return instance_;
    }

    Value OnInstance(const std::string& method, const Args& args) {
        if (method == "setEngineProxyListener") {
            std::lock_guard lock(mutex_);
            listener_ = ObjectArg(args, 0);
            return {};
        }
        if (method == "getAppInstanceId") {
            auto s = Device::Settings().analytics;
            // Any answer other than Succeed leaves the listener without a callback; there is no
            // failure message for this request.
            if (s.answer != Answer::Succeed) return {};
            ObjectRef listener;
            {
                std::lock_guard lock(mutex_);
                listener = listener_;
            }
            // The id is fixed when the request is made, but the listener is looked up when the
            // delay ends. A listener set or replaced in between is the one that gets the answer.
            JavaThread::Post(
                [this, id = s.appInstanceId] {
                    ObjectRef l;
                    {
                        std::lock_guard lock(mutex_);
                        // Copied so that the lock is gone before the call. A listener that calls
                        // back into this class would otherwise block on the same non-recursive
                        // mutex, and the copy keeps the listener alive if it is replaced
                        // meanwhile.
                        l = listener_;
                    }
                    if (l) Bridge::InvokeProxy(l, "AppInstanceIdReceived", {id});
                },
                s.appInstanceIdDelayMs);
            return {};
        }
        NoSuchMethod(names::Analytics, method);
    }

    JsonLines lines_{"android/analytics.jsonl"};
    std::mutex mutex_;
    ObjectRef instance_, listener_;
};

// ---- remote configuration ------------------------------------------------------

class RemoteConfigClass final : public JavaClass {
public:
    RemoteConfigClass() : JavaClass(names::RemoteConfig) {}

    Value CallStatic(const std::string& method, const Args& args) override {
        if (method == "getInstance") {
            std::lock_guard lock(mutex_);
            if (!instance_)
                instance_ = std::make_shared<MethodObject>(
                    names::RemoteConfig,
                    [this](const std::string& m, const Args& a) { return OnInstance(m, a); });
            return instance_;
        }
        return JavaClass::CallStatic(method, args);
    }

    // Drops the fetched entries along with the instance and listener, so getConfigEntries returns
    // an empty list until a later fetch succeeds.
    void Reset() override {
        std::lock_guard lock(mutex_);
        instance_.reset();
        listener_.reset();
        entries_.clear();
    }

private:
    // Takes mutex_ itself, so callers must not hold it. With no listener set, the callback is
    // skipped silently.
    void Notify(const char* callback) {
        ObjectRef l;
        {
            std::lock_guard lock(mutex_);
            l = listener_;
        }
        if (l) Bridge::InvokeProxy(l, callback, {});
    }

    // The entries the server would serve now; false (and logged) when the
    // file cannot be served.
    bool Load(std::vector<std::pair<std::string, std::string>>& out) {
        auto s = Device::Settings().remoteConfig;
        // Entries given in the settings win, and the file is then not opened. An empty but present
        // list counts as a successful fetch of nothing.
        if (s.entries) {
            out = *s.entries;
            return true;
        }
        std::string path = Device::DataFile(s.file);
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            Bridge::Log(4, "Remote config file " + path + " could not be read; the fetch fails.");
            return false;
        }
        std::string text;
        char buf[65536];
        // A final short read sets the stream's fail state but still delivers bytes, hence the
        // gcount test. A file of 70000 bytes arrives as 65536 and then 4464, and the next read
        // brings nothing and ends the loop.
        while (in.read(buf, sizeof buf) || in.gcount() > 0) {
            text.append(buf, size_t(in.gcount()));
            // Sixteen full chunks make 1048576 bytes, which is not above the limit of 1048577, so
            // at most a seventeenth is read. Memory use stays bounded however large the file is.
            if (text.size() > (1u << 20) + 1) break;  // enough to refuse it
        }
        std::string error;
        // On a refusal the contents of out must not be used; the fetch task passes a local list
        // and discards it.
        if (!ParseFlatJsonMap(text, out, error)) {
            Bridge::Log(
                4, "Remote config file " + path + " is refused: " + error + "; the fetch fails.");
            return false;
        }
        return true;
    }

    Value OnInstance(const std::string& method, const Args& args) {
        if (method == "setEngineProxyListener") {
            std::lock_guard lock(mutex_);
            listener_ = ObjectArg(args, 0);
            return {};
        }
        // The long argument is read but its value is not used. An answer other than Succeed
        // produces no callback, as there is no failure callback for this step.
        if (method == "initialize") {
            (void)LongArg(args, 0);
            auto s = Device::Settings().remoteConfig;
            if (s.initialize == Answer::Succeed)
                JavaThread::Post([this] { Notify("InitializeSucceeded"); }, s.initializeDelayMs);
            return {};
        }
        if (method == "fetch") {
            auto s = Device::Settings().remoteConfig;
            if (s.fetch == Answer::Never) return {};
            // Whether the fetch fails is decided when it is requested, but Load runs after the
            // delay and reads the settings again. Entries or a file name changed in between are
            // the ones served.
            JavaThread::Post(
                [this, fail = s.fetch == Answer::Fail] {
                    std::vector<std::pair<std::string, std::string>> entries;
                    // A failed fetch returns before entries_ is touched, so the entries of the
                    // last successful fetch stay available.
                    if (fail || !Load(entries)) return Notify("FetchFailed");
                    {
                        // The new entries are stored before the success callback, so a listener
                        // that calls getConfigEntries from it sees them. The inner block ends the
                        // lock first, because Notify locks the same mutex.
                        std::lock_guard lock(mutex_);
                        entries_ = std::move(entries);
                    }
                    Notify("FetchSucceeded");
                },
                s.fetchDelayMs);
            return {};
        }
        // Builds a fresh list with copies of the keys and values, in the order they were loaded. A
        // later fetch does not change a list already handed out.
        if (method == "getConfigEntries") {
            std::vector<Value> items;
            std::lock_guard lock(mutex_);
            for (const auto& [k, v] : entries_)
                items.push_back(ObjectRef(std::make_shared<FieldObject>(
                    "com.quorvane.firebase.remoteconfig.ConfigEntry",
                    std::vector<std::pair<std::string, Value>>{{"key", k}, {"value", v}})));
            return ObjectRef(std::make_shared<ArrayList>(std::move(items)));
        }
        NoSuchMethod(names::RemoteConfig, method);
    }

    std::mutex mutex_;
    ObjectRef instance_, listener_;
    std::vector<std::pair<std::string, std::string>> entries_;
};

// ---- crash reports ---------------------------------------------------------------

class CrashlyticsClass final : public JavaClass {
public:
    CrashlyticsClass() : JavaClass(names::Crashlytics) {}

    Value CallStatic(const std::string& method, const Args& args) override {
        if (method == "setCustomKey") {
            const std::string& key = StringArg(args, 0);
            // Exactly two arguments are needed, and object values are refused. Null is not an
            // object reference here, so it is accepted.
            if (args.size() != 2 || std::holds_alternative<ObjectRef>(args[1]))
                throw JavaException("java.lang.IllegalArgumentException", "setCustomKey value");
            std::string text = Describe(args[1]);
            // A string is kept as it is and not in its described form; other kinds are kept as the
            // text from Describe.
            if (auto* s = std::get_if<std::string>(&args[1])) text = *s;
            {
                std::lock_guard lock(mutex_);
                bool found = false;
                // A repeated key is overwritten in place and keeps its first position. Setting
                // a=1, b=2 and then a=3 leaves a=3, b=2.
                for (auto& [k, v] : keys_)
                    if (k == key) {
                        v = text;
                        found = true;
                    }
                if (!found) keys_.emplace_back(key, text);
            }
            // The file gets the original value, so a number stays a number in JSON, while the list
            // in memory holds text. Every call adds a line, even when it overwrites a key.
            lines_.Append("key", {{"key", key}, {"value", args[1]}});
            return {};
        }
        if (method == "logMessage") {
            lines_.Append("message", {{"text", StringArg(args, 0)}});
            return {};
        }
        if (method == "setUserId") {
            lines_.Append("user_id", {{"id", StringArg(args, 0)}});
            return {};
        }
        if (method == "logException") {
            lines_.Append("exception", {{"exception", StringArg(args, 0)}});
            return {};
        }
        if (method == "setCrashlyticsCollectionEnabled") {
            lines_.Append("collection", {{"enabled", BoolArg(args, 0)}});
            return {};
        }
        return JavaClass::CallStatic(method, args);
    }

    void Reset() override {
        std::lock_guard lock(mutex_);
        keys_.clear();
    }

    // The report an uncaught exception leaves, with the keys set so far.
    void RecordCrash(const std::string& kind, const std::string& message,
                     const std::string& thread) {
        // The keys are not repeated in this line; setCustomKey wrote each one to the same file
        // when it was set.
        lines_.Append("crash", {{"exception", kind}, {"message", message}, {"thread", thread}});
    }

    // Returns a copy made under the lock, so the caller can go through it while other threads set
    // keys.
    std::vector<std::pair<std::string, std::string>> Keys() {
        std::lock_guard lock(mutex_);
        return keys_;
    }

private:
    JsonLines lines_{"android/crashlytics.jsonl"};
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> keys_;
};

// ---- advertising identifier -----------------------------------------------------

class AdvertisingIdClass final : public JavaClass {
public:
    AdvertisingIdClass() : JavaClass(names::AdvertisingId) {}

    Value CallStatic(const std::string& method, const Args& args) override {
        if (method == "fetchAdvertisingIdInfo") {
            ObjectRef listener = ProxyArg(args, 0);
            auto s = Device::Settings().advertisingId;
            if (s.answer == Answer::Never) return {};
            // The task holds its own reference to the listener and its own copy of the settings,
            // so neither a later change of settings nor the caller dropping the listener affects
            // the answer.
            JavaThread::Post(
                [listener, s] {
                    // A non-empty error message turns even a Succeed answer into an error. A Fail
                    // answer without a message gets the default text.
                    if (s.answer == Answer::Fail || !s.errorMessage.empty()) {
                        std::string error = s.errorMessage.empty()
                                                ? "Google Play services is not available."
                                                : s.errorMessage;
                        // Both branches pass three values in the same order: the tracking limit,
                        // the identifier and the error text. An error comes with false and an
                        // empty identifier, a success with an empty error.
                        Bridge::InvokeProxy(listener, "AdvertisingIdInfoReceived",
                                            {false, std::string(), error});
                    } else {
                        Bridge::InvokeProxy(listener, "AdvertisingIdInfoReceived",
                                            {s.limitAdTracking, s.id, std::string()});
                    }
                },
                s.delayMs);
            return {};
        }
        return JavaClass::CallStatic(method, args);
    }
};

// ---- privacy popup ----------------------------------------------------------------

class PrivacyPopupClass final : public JavaClass {
public:
    PrivacyPopupClass() : JavaClass(names::PrivacyPopup) {}
    static constexpr const char* kReceiver = "core_default_pp_tos_view";

    Value CallStatic(const std::string& method, const Args& args) override {
        if (method == "ConfigureTosAndPrivacyPolicyPopup") {
            // Stored for later: the flag is copied into each request when a popup is shown, so
            // configuring after that does not change a popup already presented.
            pause_ = BoolArg(args, 0);
            return {};
        }
        if (method == "ShowTosAndPrivacyPolicyPopup") {
            PrivacyPopupRequest r;
            r.pauseGame = pause_;
            // The order of this table is the order of the Java arguments, from title to cancel
            // message. A new field must be added at the matching position, and the loop count of 8
            // must follow.
            std::string* fields[] = {&r.title,        &r.content,          &r.termsLabel,
                                     &r.privacyLabel, &r.acknowledgeLabel, &r.termsUrl,
                                     &r.privacyUrl,   &r.cancelMessage};
            for (size_t i = 0; i < 8; ++i) *fields[i] = StringArg(args, i);
            // Acceptance is posted and not sent directly, so the engine's message comes from the
            // Java thread after the show call, whichever thread the presenter answers on. The
            // function captures nothing local and can be kept until the player responds.
            auto closed = [] {
                JavaThread::Post([] {
                    Bridge::SendMessageToEngine(kReceiver, "NativePopupClosed", "accepted");
                });
            };
            // A presenter replaces the configured mode completely. The engine then hears of the
            // closing only when the presenter calls closed.
            if (auto presenter = Device::GetPrivacyPopupPresenter()) {
                presenter(r, closed);
                return {};
            }
            auto s = Device::Settings().privacyPopup;
            using M = PrivacyPopupSettings::Mode;
            // In any mode other than these two nothing is posted, so the popup stays unanswered.
            if (s.mode == M::AcceptNow)
                closed();
            else if (s.mode == M::AcceptAfterDelay)
                JavaThread::Post(closed, s.delayMs);
            return {};
        }
        return JavaClass::CallStatic(method, args);
    }

    void Reset() override { pause_ = true; }

private:
    std::atomic<bool> pause_{true};
};

// ---- locale, native utilities, the engine's player ------------------------------

class LocaleClass final : public JavaClass {
public:
    LocaleClass() : JavaClass(names::Locale) {}
    Value CallStatic(const std::string& method, const Args& args) override {
        if (method == "getDefault") {
            // Language and country are fixed when getDefault is called. A locale object already
            // handed out does not follow later changes of the settings.
            auto [language, country] = DeviceLanguageAndCountry();
            return ObjectRef(std::make_shared<MethodObject>(
                names::Locale, [language, country](const std::string& m, const Args&) -> Value {
                    if (m == "getLanguage") return language;
                    if (m == "getCountry") return country;
                    if (m == "toString")
                        return country.empty() ? language : language + "_" + country;
                    NoSuchMethod(names::Locale, m);
                }));
        }
        return JavaClass::CallStatic(method, args);
    }
};

class NativeUtilsClass final : public JavaClass {
public:
    NativeUtilsClass() : JavaClass(names::NativeUtils) {}
    Value GetStatic(const std::string& field) const override {
        if (field != "instance") return JavaClass::GetStatic(field);
        return ObjectRef(std::make_shared<MethodObject>(
            names::NativeUtils, [](const std::string& m, const Args& a) -> Value {
                // Read inside the handler, so an instance that the SDK keeps still sees changed
                // settings at its next call.
                auto s = Device::Settings().utils;
                if (m == "getISOCountry")
                    return s.iso3Country.empty() ? Iso3Country(DeviceLanguageAndCountry().second)
                                                 : s.iso3Country;
                if (m == "GetAndroidSystemProperty") {
                    auto it = s.systemProperties.find(StringArg(a, 0));
                    // An unset property gives an empty string and not null, so a string result
                    // alone does not tell unset from empty.
                    return it == s.systemProperties.end() ? std::string() : it->second;
                }
                NoSuchMethod(names::NativeUtils, m);
            }));
    }
};

// The engine's player class on a device: its static `currentActivity`, whose
// package manager knows the installed packages.
class EnginePlayerClass final : public JavaClass {
public:
    EnginePlayerClass() : JavaClass(names::EnginePlayer) {}
    // The objects are built from the inside out, as each handler captures the one it returns.
    // Every read of currentActivity makes a new set, which is harmless because they keep no state
    // and ask Device::Settings when called.
    Value GetStatic(const std::string& field) const override {
        if (field != "currentActivity") return JavaClass::GetStatic(field);
        auto packageManager = std::make_shared<MethodObject>(
            "android.content.pm.PackageManager", [](const std::string& m, const Args& a) -> Value {
                if (m != "getLaunchIntentForPackage")
                    NoSuchMethod("android.content.pm.PackageManager", m);
                // An installed package gets an Intent that carries just its name; one that is not
                // installed gets null, which is how callers test for an app.
                const std::string& name = StringArg(a, 0);
                for (const auto& p : Device::Settings().utils.installedPackages)
                    if (p == name)
                        return ObjectRef(std::make_shared<FieldObject>(
                            "android.content.Intent",
                            std::vector<std::pair<std::string, Value>>{{"package", name}}));
                return {};
            });
        // getMetrics answers the metrics object instead of filling one in.
        auto display = std::make_shared<MethodObject>(
            "android.view.Display", [](const std::string& m, const Args&) -> Value {
                if (m != "getMetrics") NoSuchMethod("android.view.Display", m);
                auto d = Device::Settings().display;
                // Lets a device without usable display metrics be simulated: the caller gets the
                // exception from getMetrics, while the steps before it still succeed.
                if (d.fails)
                    throw JavaException("java.lang.IllegalStateException", "no display");
                return ObjectRef(std::make_shared<FieldObject>(
                    "android.util.DisplayMetrics",
                    std::vector<std::pair<std::string, Value>>{{"xdpi", d.xdpi}, {"ydpi", d.ydpi}}));
            });
        auto windowManager = std::make_shared<MethodObject>(
            "android.view.WindowManager", [display](const std::string& m, const Args&) -> Value {
                if (m != "getDefaultDisplay") NoSuchMethod("android.view.WindowManager", m);
                return ObjectRef(display);
            });
        return ObjectRef(std::make_shared<MethodObject>(
            "android.app.Activity",
            [packageManager, windowManager](const std::string& m, const Args&) -> Value {
                if (m == "getPackageManager") return ObjectRef(packageManager);
                if (m == "getWindowManager") return ObjectRef(windowManager);
                if (m == "getPackageName") return std::string("com.wreckway.game");
                if (m == "startActivity") return {};  // recorded by the bridge
                NoSuchMethod("android.app.Activity", m);
            }));
    }
};

// The social network's audience-network settings; its options are only
// recorded (by the bridge, as every call).
class AdSettingsClass final : public JavaClass {
public:
    AdSettingsClass() : JavaClass(names::AdSettings) {}
    Value CallStatic(const std::string& method, const Args& args) override {
        // Accepts any number and kind of arguments without checking them and returns null.
        if (method == "setDataProcessingOptions") return {};
        return JavaClass::CallStatic(method, args);
    }
};

// The one analytics object, made on first use. The bridge and DeviceRecords must share it, or the
// event count would be read from an object that receives no calls.
std::shared_ptr<AnalyticsClass>& TheAnalytics() {
    static auto c = std::make_shared<AnalyticsClass>();
    return c;
}
std::shared_ptr<CrashlyticsClass>& TheCrashlytics() {
    static auto c = std::make_shared<CrashlyticsClass>();
    return c;
}

// ---- the main looper and its uncaught-exception handler ---------------------------

std::mutex g_endMutex;
// Guarded by g_endMutex. While it is empty, an uncaught exception ends the real process.
std::function<void(int)> g_processEnd;

class ThreadObject final : public JavaObject {
public:
    ThreadObject() : JavaObject("java.lang.Thread") {}
    // Defined further down, because it creates an UncaughtHandlerObject and needs that class to be
    // complete.
    Value Call(const std::string& method, const Args& args) override;
};

// Writes the crash report, then ends the process as the system would.
class UncaughtHandlerObject final : public JavaObject {
public:
    UncaughtHandlerObject() : JavaObject("java.lang.Thread$UncaughtExceptionHandler") {}
    Value Call(const std::string& method, const Args& args) override {
        if (method != "uncaughtException") return JavaObject::Call(method, args);
        ObjectRef thread = ObjectArg(args, 0);
        ObjectRef error = ObjectArg(args, 1);
        // The cast of a null error gives null, so a missing throwable or an object of another type
        // both lead to an empty message.
        auto* throwable = dynamic_cast<ThrowableObject*>(error.get());
        std::string message = throwable ? throwable->Message() : std::string();
        // A null error is reported as a NullPointerException, which is also what Java raises when
        // null is thrown.
        std::string kind = error ? error->ClassName() : std::string("java.lang.NullPointerException");
        // The record comes before the end of the process. Append closes its file before it
        // returns, so the line does not depend on the stream cleanup that std::_Exit skips.
        TheCrashlytics()->RecordCrash(kind, message, thread ? "main" : "");
        Bridge::Log(4, "FATAL EXCEPTION: main " + kind + ": " + message);
        std::function<void(int)> end;
        {
            std::lock_guard lock(g_endMutex);
            // Copied and called outside the lock, so the function may itself call SetProcessEnd
            // without blocking.
            end = g_processEnd;
        }
        // With a function installed, the process survives if that function returns, and the Java
        // call then returns null. Without one, std::_Exit stops at once and runs no destructors or
        // exit handlers.
        if (end)
            end(134);
        else
            std::_Exit(134);
        return {};
    }
};

Value ThreadObject::Call(const std::string& method, const Args& args) {
    if (method == "getUncaughtExceptionHandler") {
        // One handler serves all calls, so code that compares or stores it sees the same object
        // each time.
        static auto handler = std::make_shared<UncaughtHandlerObject>();
        return ObjectRef(handler);
    }
    if (method == "getName") return std::string("main");
    return JavaObject::Call(method, args);
}

// The middle of the path to the crash handler: getMainLooper gives the looper, getThread the main
// thread, and getUncaughtExceptionHandler the object that writes the report.
class LooperObject final : public JavaObject {
public:
    LooperObject() : JavaObject(names::Looper) {}
    Value Call(const std::string& method, const Args& args) override {
        if (method == "getThread") {
            static auto thread = std::make_shared<ThreadObject>();
            return ObjectRef(thread);
        }
        return JavaObject::Call(method, args);
    }
};

class LooperClass final : public JavaClass {
public:
    LooperClass() : JavaClass(names::Looper) {}
    Value CallStatic(const std::string& method, const Args& args) override {
        if (method == "getMainLooper") {
            static auto looper = std::make_shared<LooperObject>();
            return ObjectRef(looper);
        }
        return JavaClass::CallStatic(method, args);
    }
};

// Follows the POSIX order, in which LC_ALL overrides LC_MESSAGES and that overrides LANG. An empty
// variable counts as unset, so an empty LC_ALL with LANG set to pt_BR.UTF-8 gives the latter.
std::string LocaleName() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(var); v && *v) return v;
    return {};
}
}  // namespace

std::pair<std::string, std::string> DeviceLanguageAndCountry() {
    auto s = Device::Settings().locale;
    std::string name = LocaleName();
    // "pt_BR.UTF-8@euro": language, country, codeset, modifier.
    std::string base = name.substr(0, name.find_first_of(".@"));
    std::string language = base.substr(0, base.find('_'));
    std::string country =
        base.find('_') == std::string::npos ? "" : base.substr(base.find('_') + 1);
    // No locale, C and POSIX name no real language, so they become English without a country. The
    // codeset is already cut off, so C.UTF-8 is caught here as well.
    if (language.empty() || language == "C" || language == "POSIX") {
        language = "en";
        country.clear();
    }
    // The cast is needed because tolower and toupper are undefined for negative values other than
    // EOF, which a plain char may hold.
    for (char& c : language) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : country) c = char(std::toupper(static_cast<unsigned char>(c)));
    // Settings override each part separately and are taken as written, without the case change
    // above. With pt_BR in the environment and only the language set to es, the result is es and
    // BR.
    if (s.language) language = *s.language;
    if (s.country) country = *s.country;
    return {language, country};
}

// The lookup is exact and expects upper case: BR gives BRA, while br or a country not listed gives
// an empty string. Callers must be ready for the empty result.
std::string Iso3Country(const std::string& alpha2) {
    static const std::map<std::string, std::string, std::less<>> table = {
        {"AE", "ARE"}, {"AR", "ARG"}, {"AT", "AUT"}, {"AU", "AUS"}, {"BE", "BEL"}, {"BG", "BGR"},
        {"BR", "BRA"}, {"CA", "CAN"}, {"CH", "CHE"}, {"CL", "CHL"}, {"CN", "CHN"}, {"CO", "COL"},
        {"CZ", "CZE"}, {"DE", "DEU"}, {"DK", "DNK"}, {"EG", "EGY"}, {"ES", "ESP"}, {"FI", "FIN"},
        {"FR", "FRA"}, {"GB", "GBR"}, {"GR", "GRC"}, {"HK", "HKG"}, {"HR", "HRV"}, {"HU", "HUN"},
        {"ID", "IDN"}, {"IE", "IRL"}, {"IL", "ISR"}, {"IN", "IND"}, {"IT", "ITA"}, {"JP", "JPN"},
        {"KR", "KOR"}, {"MX", "MEX"}, {"MY", "MYS"}, {"NG", "NGA"}, {"NL", "NLD"}, {"NO", "NOR"},
        {"NZ", "NZL"}, {"PE", "PER"}, {"PH", "PHL"}, {"PK", "PAK"}, {"PL", "POL"}, {"PT", "PRT"},
        {"RO", "ROU"}, {"RS", "SRB"}, {"RU", "RUS"}, {"SA", "SAU"}, {"SE", "SWE"}, {"SG", "SGP"},
        {"SK", "SVK"}, {"TH", "THA"}, {"TJ", "TJK"}, {"TR", "TUR"}, {"TW", "TWN"}, {"UA", "UKR"},
        {"US", "USA"}, {"VN", "VNM"}, {"ZA", "ZAF"}};
    auto it = table.find(alpha2);
    return it == table.end() ? std::string() : it->second;
}

// Installs what a crash calls in place of ending the process. An empty function brings back the
// real exit.
void SetProcessEnd(std::function<void(int)> end) {
    std::lock_guard lock(g_endMutex);
    g_processEnd = std::move(end);
}

// Counts the events accepted since the start or the last Reset, read without a lock because the
// counter is atomic.
size_t DeviceRecords::AnalyticsEvents() {
    return TheAnalytics()->events_.load();
}
std::vector<std::pair<std::string, std::string>> DeviceRecords::CrashKeys() {
    return TheCrashlytics()->Keys();
}

void RegisterSimulatedClasses() {
    // Makes repeated and concurrent calls harmless: later callers wait until the first has
    // finished and then do nothing. If a registration throws, the flag stays unset and the next
    // call tries again from the start.
    static std::once_flag once;
    std::call_once(once, [] {
        // Registers the shared object and not a new one, as with the crash class below, so that
        // the functions that read records see what SDK calls left.
        Bridge::RegisterClass(TheAnalytics());
        Bridge::RegisterClass(std::make_shared<RemoteConfigClass>());
        Bridge::RegisterClass(TheCrashlytics());
        Bridge::RegisterClass(std::make_shared<AdvertisingIdClass>());
        Bridge::RegisterClass(std::make_shared<PrivacyPopupClass>());
        Bridge::RegisterClass(std::make_shared<LocaleClass>());
        Bridge::RegisterClass(std::make_shared<NativeUtilsClass>());
        Bridge::RegisterClass(std::make_shared<EnginePlayerClass>());
        Bridge::RegisterClass(std::make_shared<AdSettingsClass>());
        RegisterWebViewClasses();
        Bridge::RegisterClass(std::make_shared<LooperClass>());
    });
}

}  // namespace android
