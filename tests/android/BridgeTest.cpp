/*
 * Tests the simulated Android side through the same bridge wrappers that callers use. The fixture
 * registers the simulated classes, resets the bridge and gathers its log messages, and tests then
 * script the device through Device::Update. Answers to asynchronous calls arrive on a separate
 * Java thread, so a test starts a call, waits for JavaThread::WaitIdle and then compares what its
 * Listener recorded. Expected calls are compared as text, in the form that Describe gives the
 * arguments.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "android/AndroidJava.h"
#include "android/Classes.h"
#include "android/Device.h"
#include "android/JavaThread.h"
#include "android/Recorder.h"

namespace {

using namespace android;

// Collects the stand-in's own messages.
struct Messages {
    // Guards lines, which the log sink appends to from whichever thread is logging.
    std::mutex mutex;
    std::vector<std::pair<int, std::string>> lines;
    size_t Errors() {
        std::lock_guard lock(mutex);
        size_t n = 0;
        // Levels from 4 up count as errors; each comparison adds 0 or 1.
        for (auto& [level, text] : lines) n += level >= 4;
        return n;
    }
    std::string Text() {
        std::lock_guard lock(mutex);
        std::string out;
        for (auto& [level, text] : lines) out += text + "\n";
        return out;
    }
};

// A listener that records what the simulated classes call back.
class Listener : public JavaProxy {
public:
    explicit Listener(std::string iface) : JavaProxy(std::move(iface)) {}
    // Stores a call as one line, such as FetchSucceeded() or AdvertisingIdInfoReceived(true,
    // "abcd-1234", ""), so a test can check name, arguments and order in one comparison.
    Value Invoke(const std::string& method, const Args& args) override {
        std::lock_guard lock(mutex);
        calls.push_back(method + "(" + Describe(args) + ")");
        // Once a call has come in on another thread the flag stays false, whatever follows.
        onJavaThread = onJavaThread && JavaThread::IsJavaThread();
        return {};
    }
    // Returns a copy, so the caller can compare it without holding the lock.
    std::vector<std::string> Calls() {
        std::lock_guard lock(mutex);
        return calls;
    }
    std::mutex mutex;
    std::vector<std::string> calls;
    bool onJavaThread = true;
};

// Gives each test a reset bridge, an empty message list and the program's data folder. The device
// settings changed in a test are its own business; whatever it needs beyond these it sets itself.
class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterSimulatedClasses();
        Bridge::Reset();
        messages = std::make_shared<Messages>();
        // The sink owns a share of the messages, so a late log line still has somewhere to go. It
        // replaces any sink set before.
        Bridge::SetLogSink([m = messages](int level, const std::string& text) {
            std::lock_guard lock(m->mutex);
            m->lines.emplace_back(level, text);
        });
        Device::Update([](DeviceSettings& s) {
            s.dataFolder = WK_DATA_DIR;
            // No user data folder by default; the test that reads written records sets its own.
            s.userDataFolder.clear();
        });
    }
    void TearDown() override {
        // Reset while the sink is still in place, then drop the sink.
        Bridge::Reset();
        Bridge::SetLogSink(nullptr);
    }
    std::shared_ptr<Messages> messages;
};

// Each case provokes one kind of Java error and checks the class name carried by the exception.
// The cases are an unknown class, a wrong argument kind, an unknown method, a disposed object, a
// wrong result type and an index out of range.
TEST_F(BridgeTest, JavaErrorsReachTheCallerAsBridgeErrors) {
    // Returns "none" when nothing was thrown, so a missing error shows up as a readable mismatch.
    // Exceptions of other types pass through and fail the test.
    auto javaClassOf = [](auto&& call) -> std::string {
        try {
            call();
        } catch (const JavaException& e) {
            return e.JavaClass();
        }
        return "none";
    };
    EXPECT_EQ(javaClassOf([] { AndroidJavaClass("com.example.Missing"); }),
              "java.lang.ClassNotFoundException");
    EXPECT_EQ(javaClassOf([] { AndroidJavaClass(names::Analytics).CallStatic("logEvent", 3); }),
              "java.lang.IllegalArgumentException");
    EXPECT_EQ(javaClassOf([] { AndroidJavaClass(names::Analytics).CallStatic("noSuchMethod"); }),
              "java.lang.NoSuchMethodError");
    EXPECT_EQ(javaClassOf([] {
                  AndroidJavaClass cls(names::Analytics);
                  // The wrapper has given up its class, so the next call has no object behind it.
                  cls.Dispose();
                  cls.CallStatic("logEvent", "x");
              }),
              "java.lang.NullPointerException");
    EXPECT_EQ(javaClassOf([] {
                  auto b = AndroidJavaObject::New("android.os.Bundle");
                  // The size is a number, and asking for it as text must fail instead of
                  // converting.
                  b.Call<std::string>("size");
              }),
              "java.lang.ClassCastException");
    EXPECT_EQ(javaClassOf([] {
                  // The list has one element, so 0 is the last valid index and 1 is just past the
                  // end.
                  ArrayList list({Value(1)});
                  list.Call("get", {int32_t(1)});
              }),
              "java.lang.IndexOutOfBoundsException");
}

TEST_F(BridgeTest, BundleKeepsTypedEntriesAndRefusesMismatchedKinds) {
    auto b = AndroidJavaObject::New("android.os.Bundle");
    b.Call("putInt", "level", int32_t(3));
    b.Call("putDouble", "score", 2.5);
    b.Call("putString", "name", "run");
    b.Call("putInt", "level", int32_t(4));  // replaces in place
    // A 64-bit number is not narrowed to Int, even when the value would fit. The size of 3 below
    // shows that the refused key was not added either.
    EXPECT_THROW(b.Call("putInt", "bad", int64_t(1)), JavaException);
    EXPECT_EQ(b.Call<int32_t>("size"), 3);
    // Entries keep the order of their first insertion, so level stays in front although it was
    // written again last.
    EXPECT_EQ(Describe(b.Raw()), "Bundle{level:Int=4, score:Double=2.5, name:String=\"run\"}");
}

TEST_F(BridgeTest, ProxiesAreCalledBackOnTheJavaThreadByMethodName) {
    // A delay of 5 ms leaves room to check that the call returns before the answer comes.
    Device::Update([](DeviceSettings& s) { s.analytics.appInstanceIdDelayMs = 5; });
    auto listener = std::make_shared<Listener>(names::AnalyticsListener);
    AndroidJavaClass cls(names::Analytics);
    auto instance = cls.CallStatic<AndroidJavaObject>("getInstance");
    instance.Call("setEngineProxyListener", listener);
    instance.Call("getAppInstanceId");
    EXPECT_TRUE(listener->Calls().empty()) << "the answer comes later, not inside the call";
    // Waits for the pending callback; comparing earlier would race with the Java thread.
    ASSERT_TRUE(JavaThread::WaitIdle());
    EXPECT_EQ(listener->Calls(),
              (std::vector<std::string>{"AppInstanceIdReceived(\"" +
                                        Device::Settings().analytics.appInstanceId + "\")"}));
    EXPECT_TRUE(listener->onJavaThread);
    EXPECT_FALSE(JavaThread::IsJavaThread());

    // A device that never reports the id.
    listener->calls.clear();
    // With no answer scripted, the wait must still end, and the listener must stay empty.
    Device::Update([](DeviceSettings& s) { s.analytics.answer = Answer::Never; });
    instance.Call("getAppInstanceId");
    ASSERT_TRUE(JavaThread::WaitIdle());
    EXPECT_TRUE(listener->Calls().empty());
}

// The recorder and the device's records differ on purpose: three calls are kept one by one, while
// the crash keys hold the latest value for each key.
TEST_F(BridgeTest, CallsAreRecordedWithTheirArguments) {
    AndroidJavaClass cls(names::Crashlytics);
    cls.CallStatic("setCustomKey", "stage", int32_t(2));
    cls.CallStatic("setCustomKey", "mode", "arcade");
    cls.CallStatic("setCustomKey", "stage", int32_t(3));
    auto calls = Recorder::Of(names::Crashlytics, "setCustomKey");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].Text(), "setCustomKey(\"stage\", 2)");
    // Called directly from the test, so the record must not claim the Java thread.
    EXPECT_FALSE(calls[0].onJavaThread);
    // The second "stage" replaces 2 with 3 and keeps the key's place before "mode".
    EXPECT_EQ(DeviceRecords::CrashKeys(), (std::vector<std::pair<std::string, std::string>>{
                                              {"stage", "3"}, {"mode", "arcade"}}));
}

// Numbers and booleans come out as the text they were written in, so 12.5e1 is not turned into
// 125. Nested values, lists, null, a trailing comma, trailing text, a lone surrogate and empty
// input are refused.
TEST_F(BridgeTest, FlatJsonMapAcceptsOnlyAFlatObjectOfTextValues) {
    struct Case {
        std::string text;
        bool ok;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    const Case cases[] = {
        {R"({"a":"1","b":"x y"})", true, {{"a", "1"}, {"b", "x y"}}},
        {R"( { } )", true, {}},
        {R"({"n": 12.5e1, "t": true, "f": false})",
         true,
         {{"n", "12.5e1"}, {"t", "true"}, {"f", "false"}}},
        {R"({"u":"\u00e9\n"})", true, {{"u", "\xC3\xA9\n"}}},
        {R"({"a":"1","a":"2"})", true, {{"a", "1"}, {"a", "2"}}},  // the service decides
        {R"({"nested":{"a":"1"}})", false, {}},
        {R"({"list":["a"]})", false, {}},
        {R"({"a":null})", false, {}},
        {R"(["a"])", false, {}},
        {R"({"a":"1",})", false, {}},
        {R"({"a":"1"} trailing)", false, {}},
        {"not json at all", false, {}},
        {R"({"a":"\ud800"})", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> out;
        std::string error;
        // The case's text is added to each failure, since the loop gives no other hint of which
        // row broke.
        EXPECT_EQ(ParseFlatJsonMap(c.text, out, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out, c.entries) << c.text;
        } else {
            // A refusal must also say why.
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
    // Well-formed apart from its length: 1048576 + 10 letters plus 8 characters around them, so
    // size is the one reason to refuse it. The error must name the limit.
    std::string huge = "{\"k\":\"" + std::string((1u << 20) + 10, 'x') + "\"}";
    std::vector<std::pair<std::string, std::string>> out;
    std::string error;
    EXPECT_FALSE(ParseFlatJsonMap(huge, out, error));
    EXPECT_NE(error.find("1 MiB"), std::string::npos);
}

// The wrapper as the remote-configuration service drives it.
struct RemoteRun {
    std::shared_ptr<Listener> listener = std::make_shared<Listener>(names::RemoteConfigListener);
    AndroidJavaObject wrapper;
    // Fetches the shared wrapper and registers the listener before any request, so no answer can
    // be missed.
    RemoteRun() {
        wrapper =
            AndroidJavaClass(names::RemoteConfig).CallStatic<AndroidJavaObject>("getInstance");
        wrapper.Call("setEngineProxyListener", listener);
    }
    // Reads the entries as a caller would through Java: the list's size, then each element's key
    // and value fields, in list order.
    std::vector<std::pair<std::string, std::string>> Entries() {
        std::vector<std::pair<std::string, std::string>> out;
        auto list = wrapper.Call<AndroidJavaObject>("getConfigEntries");
        for (int32_t i = 0, n = list.Call<int32_t>("size"); i < n; ++i) {
            auto e = list.Call<AndroidJavaObject>("get", i);
            out.emplace_back(e.Get<std::string>("key"), e.Get<std::string>("value"));
        }
        return out;
    }
};

TEST_F(BridgeTest, RemoteConfigServesTheDataFileAfterInitialization) {
    Device::Update([](DeviceSettings& s) {
        s.remoteConfig.fetchDelayMs = 1;
        s.remoteConfig.initializeDelayMs = 0;
    });
    RemoteRun run;
    // Both requests are sent without waiting in between, and the expected list below requires the
    // answers in the same order.
    run.wrapper.Call("initialize", int64_t(3600));
    run.wrapper.Call("fetch");
    ASSERT_TRUE(JavaThread::WaitIdle());
    EXPECT_EQ(run.listener->Calls(),
              (std::vector<std::string>{"InitializeSucceeded()", "FetchSucceeded()"}));
    auto entries = run.Entries();
    // The value comes back as the text "0", not as a number.
    EXPECT_NE(std::find(entries.begin(), entries.end(),
                        std::make_pair(std::string("REVIEW_MODE"), std::string("0"))),
              entries.end());
    EXPECT_EQ(messages->Errors(), 0u) << messages->Text();
}

// Unreadable, nested, oversized and absent files must each end in one FetchFailed and exactly one
// logged error, so a bad file is neither silent nor reported twice.
TEST_F(BridgeTest, ABadRemoteConfigFileFailsTheFetchWithOneError) {
    // The process id keeps test runs going on at the same time out of each other's files.
    auto dir = std::filesystem::path(::testing::TempDir()) /
               ("android-remote-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::pair<const char*, std::string> files[] = {
        {"not-json.json", "REVIEW_MODE=1"},
        {"nested.json", R"({"a":{"b":"c"}})"},
        {"huge.json", "{\"k\":\"" + std::string((1u << 20) + 1, 'x') + "\"}"},
        {"missing.json", ""},
    };
    for (const auto& [name, text] : files) {
        auto path = dir / name;
        // Clears what an earlier run may have left; "missing.json" is then not written, so it is
        // really absent.
        std::filesystem::remove(path);
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the fetch reads it.
        if (std::string(name) != "missing.json") std::ofstream(path) << text;
        // Start each file from a reset bridge and no messages, or the counts below would add up
        // over the loop.
        Bridge::Reset();
        messages->lines.clear();
        Device::Update([&](DeviceSettings& s) {
            s.remoteConfig.file = path.string();
            s.remoteConfig.fetchDelayMs = 0;
        });
        RemoteRun run;
        run.wrapper.Call("fetch");
        ASSERT_TRUE(JavaThread::WaitIdle());
        EXPECT_EQ(run.listener->Calls(), (std::vector<std::string>{"FetchFailed()"})) << name;
        EXPECT_EQ(messages->Errors(), 1u) << name << ": " << messages->Text();
    }
}

TEST_F(BridgeTest, RemoteConfigCanBeScriptedToFailOrNeverAnswer) {
    RemoteRun run;
    Device::Update([](DeviceSettings& s) {
        s.remoteConfig.fetch = Answer::Fail;
        s.remoteConfig.fetchDelayMs = 0;
    });
    run.wrapper.Call("fetch");
    ASSERT_TRUE(JavaThread::WaitIdle());
    // The first fetch has been answered by now, so the new setting affects just the second one.
    // The single FetchFailed below belongs to the first.
    Device::Update([](DeviceSettings& s) { s.remoteConfig.fetch = Answer::Never; });
    run.wrapper.Call("fetch");
    ASSERT_TRUE(JavaThread::WaitIdle());
    EXPECT_EQ(run.listener->Calls(), (std::vector<std::string>{"FetchFailed()"}));
}

// The same listener is used twice. The first answer carries the limit flag and the identifier with
// an empty error, the second false, an empty identifier and the error text.
TEST_F(BridgeTest, AdvertisingIdAnswersTheSettingsOrAnError) {
    auto listener = std::make_shared<Listener>(names::AdvertisingIdListener);
    Device::Update([](DeviceSettings& s) {
        s.advertisingId.delayMs = 0;
        s.advertisingId.id = "abcd-1234";
        s.advertisingId.limitAdTracking = true;
    });
    AndroidJavaClass(names::AdvertisingId).CallStatic("fetchAdvertisingIdInfo", listener);
    ASSERT_TRUE(JavaThread::WaitIdle());
    Device::Update([](DeviceSettings& s) { s.advertisingId.answer = Answer::Fail; });
    AndroidJavaClass(names::AdvertisingId).CallStatic("fetchAdvertisingIdInfo", listener);
    ASSERT_TRUE(JavaThread::WaitIdle());
    EXPECT_EQ(
        listener->Calls(),
        (std::vector<std::string>{
            "AdvertisingIdInfoReceived(true, \"abcd-1234\", \"\")",
            "AdvertisingIdInfoReceived(false, \"\", \"Google Play services is not available.\")"}));
}

TEST_F(BridgeTest, LocaleFollowsTheProcessLocaleUnlessOverridden) {
    // Encoding and modifier are cut off, so "de_DE@euro" gives de and DE. A language alone has an
    // empty country, and "C" and "POSIX" stand for English.
    struct Case {
        const char* lang;
        std::pair<std::string, std::string> expected;
    };
    const Case cases[] = {{"pt_BR.UTF-8", {"pt", "BR"}},
                          {"de_DE@euro", {"de", "DE"}},
                          {"fr", {"fr", ""}},
                          {"C", {"en", ""}},
                          {"POSIX", {"en", ""}}};
    const char* saved = std::getenv("LC_ALL");
    // Copied at once, because setenv may invalidate the pointer that getenv returned.
    std::string savedText = saved ? saved : "";
    for (const Case& c : cases) {
        setenv("LC_ALL", c.lang, 1);
        auto locale = AndroidJavaClass(names::Locale).CallStatic<AndroidJavaObject>("getDefault");
        EXPECT_EQ(std::make_pair(locale.Call<std::string>("getLanguage"),
                                 locale.Call<std::string>("getCountry")),
                  c.expected)
            << c.lang;
    }
    // LC_ALL is still "POSIX" from the last case, which would give English, so the Japanese answer
    // proves that the settings win.
    Device::Update([](DeviceSettings& s) {
        s.locale.language = "ja";
        s.locale.country = "JP";
    });
    EXPECT_EQ(DeviceLanguageAndCountry(), std::make_pair(std::string("ja"), std::string("JP")));
    // A variable that was unset is removed again, since an empty one is not the same as none. The
    // checks above are EXPECTs, which do not leave the test early, so this is reached after a
    // mismatch too.
    if (saved)
        setenv("LC_ALL", savedText.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST_F(BridgeTest, NativeUtilitiesAnswerCountryPropertiesAndPackages) {
    Device::Update([](DeviceSettings& s) {
        s.locale.country = "GB";
        s.utils.systemProperties = {{"debug.purchase.moxta", "enabled"}};
        s.utils.installedPackages = {"com.facebook.katana"};
    });
    auto utils = AndroidJavaClass(names::NativeUtils).GetStatic<AndroidJavaObject>("instance");
    // The setting has the two-letter code, and the utility answers with the three-letter one.
    EXPECT_EQ(utils.Call<std::string>("getISOCountry"), "GBR");
    EXPECT_EQ(utils.Call<std::string>("GetAndroidSystemProperty", "debug.purchase.moxta"),
              "enabled");
    // A property that is not in the settings reads as empty text, not as an error.
    EXPECT_EQ(utils.Call<std::string>("GetAndroidSystemProperty", "unset.key"), "");
    auto pm = AndroidJavaClass(names::EnginePlayer)
                  .GetStatic<AndroidJavaObject>("currentActivity")
                  .Call<AndroidJavaObject>("getPackageManager");
    // A launch intent exists for the package in the installed list; for the other one Java returns
    // null, which the wrapper reports through IsNull.
    EXPECT_FALSE(
        pm.Call<AndroidJavaObject>("getLaunchIntentForPackage", "com.facebook.katana").IsNull());
    EXPECT_TRUE(
        pm.Call<AndroidJavaObject>("getLaunchIntentForPackage", "com.facebook.orca").IsNull());
}

TEST_F(BridgeTest, SettingsFileRefusesWrongEntriesAndKeepsTheRest) {
    const char* yaml = R"(
remoteConfig:
  fetch: fail
  fetchDelayMs: "soon"
advertisingId:
  limitAdTracking: maybe
  id: custom-id
  delayMs: -5
privacyPopup:
  mode: sometimes
utils:
  installedPackages: notalist
weather: sunny
)";
    // False means that something was refused, yet the valid entries are applied all the same.
    EXPECT_FALSE(Device::LoadSettingsText(yaml, "test.yaml"));
    auto s = Device::Settings();
    // Refused entries are compared with freshly built settings, so the test holds if a default
    // changes.
    DeviceSettings defaults;
    EXPECT_EQ(s.remoteConfig.fetch, Answer::Fail);
    EXPECT_EQ(s.remoteConfig.fetchDelayMs, defaults.remoteConfig.fetchDelayMs);
    EXPECT_EQ(s.advertisingId.limitAdTracking, false);
    EXPECT_EQ(s.advertisingId.id, "custom-id");
    EXPECT_EQ(s.advertisingId.delayMs, defaults.advertisingId.delayMs);
    EXPECT_EQ(s.privacyPopup.mode, defaults.privacyPopup.mode);
    EXPECT_TRUE(s.utils.installedPackages.empty());
    // One error each for the text delay, the "maybe" flag, the negative delay, the unknown mode,
    // the package list that is no list, and the unknown "weather" key.
    EXPECT_EQ(messages->Errors(), 6u) << messages->Text();

    messages->lines.clear();
    // Broken YAML and a document whose root is a list are refused as a whole, with one error each.
    EXPECT_FALSE(Device::LoadSettingsText("a: [unclosed", "bad.yaml"));
    EXPECT_FALSE(Device::LoadSettingsText("- just\n- a list\n", "list.yaml"));
    EXPECT_EQ(messages->Errors(), 2u);
    // The settings file in the data folder must load without a refused entry.
    EXPECT_TRUE(Device::LoadSettingsFile(std::string(WK_DATA_DIR) + "/android/device.yaml"))
        << messages->Text();
}

TEST_F(BridgeTest, AnalyticsWritesItsRecordsAsJsonLines) {
    auto dir =
        std::filesystem::path(::testing::TempDir()) / ("android-user-" + std::to_string(getpid()));
    // Removes records from an earlier run, so the first line read below is this test's own.
    std::filesystem::remove_all(dir);
    Device::Update([&](DeviceSettings& s) { s.userDataFolder = dir.string(); });
    AndroidJavaClass cls(names::Analytics);
    auto b = AndroidJavaObject::New("android.os.Bundle");
    // The quote and the line break must be escaped in the file; a raw line break would split the
    // record and spoil the line-by-line reading below.
    b.Call("putString", "name", "say \"hi\"\n");
    cls.CallStatic("logEvent", "level_start", b);
    cls.CallStatic("setConsent", true);
    std::ifstream in(dir / "android" / "analytics.jsonl");
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(first, R"({"type":"event","name":"level_start","params":{"name":"say \"hi\"\n"}})");
    EXPECT_EQ(second, R"({"type":"consent","granted":true})");
    // The consent record is in the same file but does not count as an event.
    EXPECT_EQ(DeviceRecords::AnalyticsEvents(), 1u);
}

}  // namespace
