/*
 * Runs the consent service inside a simulated Android device and checks it from outside. A typical
 * test builds a JSON configuration, starts the SDK with it, asks for consent, lets pending work
 * settle and then compares statuses, announcements, saved preferences and recorded popup calls.
 * Answers come either from the real privacy popup, steered through the device settings, or from a
 * scripted view that reads a static script shared with the test. Order matters: the service exists
 * after the start, listeners hear only later announcements, and a task's result is read after
 * settling.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "PlatformTestSupport.h"
#include "android/Classes.h"
#include "engine/core/Debug.h"
#include "sdk/core/AdvertisingId/IAdvertisingIdService.h"
#include "sdk/core/Consent/ConsentService.h"
#include "sdk/core/Consent/ConsentViews.h"
#include "sdk/core/Native/NativeProxyUtility.h"

namespace platformtest {
namespace {

using namespace Quorvane;
using namespace Quorvane::Privacy;

// A view whose answers a test scripts; it records every show.
struct ViewScript {
    // One entry per show: the types joined by commas, then the number of popups opened so far, as
    // in "AdvertisingIdentifier after 1 popups". A single string thus checks both what was asked
    // and when.
    std::vector<std::string> shown;
    ConsentStatus answer = ConsentStatus::Denied;
    // When not empty, the view fails with this text and answers nothing.
    std::string error;
    ConsentType supported = ConsentType::All;
};
// The service creates the view from a type name in the configuration, so a test holds no pointer
// to it. This static is how the two communicate.
ViewScript& Script() {
    static ViewScript s;
    return s;
}

class ScriptedView : public IConsentView {
public:
    ConsentType SupportedConsentTypes() const override { return Script().supported; }
    rt::Task<ConsentViewResult> Show(std::vector<ConsentState> states) override {
        std::string text;
        for (const auto& s : states) text += (text.empty() ? "" : ",") + ToString(s.consentType);
        // Recorded ahead of the error check, so a show that fails is counted too.
        Script().shown.push_back(
            text + " after " +
            std::to_string(android::Recorder::Count(android::names::PrivacyPopup,
                                                    "ShowTosAndPrivacyPolicyPopup")) +
            " popups");
        if (!Script().error.empty())
            return rt::Task<ConsentViewResult>::FromResult(
                ConsentViewResult::Failure(Script().error));
        // Every state passed in gets the same answer, whatever its earlier status. The list is a
        // by-value copy, so the service learns the answers only through the returned result.
        for (auto& s : states) s.consentStatus = Script().answer;
        return rt::Task<ConsentViewResult>::FromResult(ConsentViewResult::Success(states));
    }
};

// SetUp runs for each test but the type registry is shared by the process, hence the once flag.
// The registered name is the one configuration rows use to select this view.
void RegisterScriptedView() {
    static std::once_flag once;
    std::call_once(once, [] {
        rt::TypeRegistry::Instance()
            .Register<ScriptedView>("PlatformTest.ScriptedView", "PlatformTest")
            .Interface<IConsentView>();
    });
}

// Builds one configuration row. The type is the numeric value of the consent type: 1 is
// PrivacyPolicy, 2 is Analytics and 8 is AdvertisingIdentifier. The view name is pasted in
// unescaped, so it must not contain quotes or backslashes.
std::string Row(int type, const std::string& view, bool automatic = true) {
    return R"({"consentType": )" + std::to_string(type) + R"(, "consentViewTypeName": ")" + view +
           R"(", "askForConsentAutomatically": )" + (automatic ? "true" : "false") + "}";
}

// Returns a key with its object but no outer braces, ready to be placed inside a larger document.
// Rows keep the order given, which lets a test show that the service sorts them itself.
std::string ConsentNode(
    const std::vector<std::string>& rows,
    const std::string& store = "Quorvane.Privacy.Data.PreferencesConsentStatusData",
    const std::string& management = "") {
    std::string list;
    for (const auto& r : rows) list += (list.empty() ? "" : ", ") + r;
    return R"("consent": {"consentTypeViewConfigurations": [)" + list +
           R"(], "consentManagementViewTypeName": ")" + management +
           R"(", "consentStatusDataTypeName": ")" + store + R"("})";
}

struct Change {
    ConsentType type;
    ConsentStatus status;
    bool operator==(const Change&) const = default;
};

class ConsentTest : public PlatformTest {
protected:
    // The script outlives a test, so it is reset here; otherwise an error or answer set by one
    // test would leak into the next.
    void SetUp() override {
        PlatformTest::SetUp();
        RegisterScriptedView();
        Script() = ViewScript{};
    }
    std::shared_ptr<ConsentService> Service() { return Core::GetService<ConsentService>(); }
    // Records the service's announcements from the moment it exists.
    void Listen() {
        // Call this after Start(), since the service must exist. A failed assertion leaves only
        // this helper, not the calling test.
        auto s = Service();
        ASSERT_NE(s, nullptr);
        subscription =
            s->ConsentStatusChanged().SubscribeScoped([this](ConsentType t, ConsentStatus st) {
                std::lock_guard lock(mutex);
                changes.push_back({t, st});
            });
    }
    // Returns a copy taken under the lock the callback also uses, so a comparison never reads the
    // list while an announcement is being added.
    std::vector<Change> Changes() {
        std::lock_guard lock(mutex);
        return changes;
    }
    size_t Popups() {
        return android::Recorder::Count(android::names::PrivacyPopup,
                                        "ShowTosAndPrivacyPolicyPopup");
    }
    // Plays the native side: the message is addressed to the proxy object by name. Settling
    // afterwards runs whatever waited for the close, so the next popup may already be open on
    // return.
    void ClosePopup() {
        android::Bridge::SendMessageToEngine(PrivacyPolicyView::ProxyObjectName,
                                             "NativePopupClosed", "");
        Settle();
    }
    // Does not block. The task must already be complete, so callers settle first unless the call
    // finishes at once.
    template <class T>
    static T Wait(const rt::Task<T>& t) {
        EXPECT_TRUE(t.IsCompleted());
        return t.Result();
    }

    std::mutex mutex;
    std::vector<Change> changes;
    // Declared last and so destroyed first, before the list and mutex that its callback uses.
    rt::ScopedSubscription subscription;
};

TEST_F(ConsentTest, FirstLaunchAsksOnceForPrivacyAndAnalyticsAndALaterLaunchShowsNothing) {
    // The delay holds back the identifier's answer until Listen() has subscribed; without it the
    // first announcement could be missed.
    auto slowIdentifier = [] {
        android::Device::Update([](android::DeviceSettings& d) { d.advertisingId.delayMs = 30; });
    };
    slowIdentifier();
    Start(std::nullopt, false);
    Listen();
    Settle();
    auto s = Service();
    // Two types, one popup: both rows share a view, which is shown once for them.
    EXPECT_EQ(Popups(), 1u);
    EXPECT_EQ(s->GetConsentStatus(ConsentType::PrivacyPolicy), ConsentStatus::Granted);
    EXPECT_EQ(s->GetConsentStatus(ConsentType::Analytics), ConsentStatus::Granted);
    EXPECT_EQ(s->GetConsentStatus(ConsentType::AdvertisingIdentifier), ConsentStatus::Granted);
    // The comparison includes order: the identifier is settled first, and the popup's types
    // follow.
    EXPECT_EQ(Changes(),
              (std::vector<Change>{{ConsentType::AdvertisingIdentifier, ConsentStatus::Granted},
                                   {ConsentType::PrivacyPolicy, ConsentStatus::Granted},
                                   {ConsentType::Analytics, ConsentStatus::Granted}}));
    // A granted answer is stored as 1 under a key ending in the type's name.
    EXPECT_EQ(engine::Prefs::GetInt("consent_status_PrivacyPolicy"), 1);
    EXPECT_EQ(engine::Prefs::GetInt("consent_status_Analytics"), 1);
    EXPECT_FALSE(engine::Prefs::HasKey("consent_status_AdvertisingIdentifier"));
    EXPECT_FALSE(engine::Prefs::Store()->HasPendingChanges()) << "the answers were saved to disk";
    EXPECT_EQ(Native::NativeDevice::ConsentSummaryField(),
              "consent=pp:granted,analytics:granted,adid:granted");

    // Exit() and a new Start() act as a second launch over the same preferences. The list belongs
    // to the fixture and still holds the first run's three entries, so it is cleared.
    Exit();
    changes.clear();
    slowIdentifier();
    Start(std::nullopt, false);
    Listen();
    Settle();
    EXPECT_EQ(Popups(), 0u);
    // Only the identifier's status, which lives in memory, is announced again.
    EXPECT_EQ(Changes(),
              (std::vector<Change>{{ConsentType::AdvertisingIdentifier, ConsentStatus::Granted}}));
}

TEST_F(ConsentTest, WithoutAnIdentifierAnswerItsViewFollowsThePrivacyPopup) {
    Start(DocumentWith(ConsentNode({Row(1, "Quorvane.Privacy.PrivacyPolicyView"),
                                    Row(2, "Quorvane.Privacy.PrivacyPolicyView"),
                                    Row(8, "PlatformTest.ScriptedView")})),
          true, {"Core", "Privacy", "Metadata", "Firebase"});
    // The count of 1 proves the order: the privacy popup had already opened when the identifier's
    // view was shown.
    EXPECT_EQ(Script().shown, (std::vector<std::string>{"AdvertisingIdentifier after 1 popups"}));
    EXPECT_EQ(Popups(), 1u);
}

TEST_F(ConsentTest, ViewsAreSortedByPriorityAndMissingClassesAreLeftOut) {
    engine::LogCapture log;
    // Of five rows, two survive. Rows 4 and 16 name a class that does not exist, and row 1 names a
    // registered class that is a store, not a view.
    Start(DocumentWith(
        ConsentNode({Row(8, "PlatformTest.ScriptedView", false),
                     Row(4, "Quorvane.Privacy.NoSuchView"), Row(16, "Quorvane.Privacy.NoSuchView"),
                     Row(1, "Quorvane.Privacy.Data.PreferencesConsentStatusData"),
                     Row(2, "Quorvane.Privacy.PrivacyPolicyView", false)})));
    auto s = Service();
    ASSERT_EQ(s->ConsentViewsInfo().size(), 2u);
    // This view's row comes last in the document, so its first place comes from priority and not
    // from position.
    EXPECT_EQ(s->ConsentViewsInfo()[0].consentViewType->name, "PrivacyPolicyView");
    EXPECT_EQ(s->ConsentViewsInfo()[1].consentViewType->name, "ScriptedView");
    // Support follows the surviving rows, 2 and 8. PrivacyPolicy is absent because its own row was
    // dropped, even though PrivacyPolicyView is loaded for Analytics.
    EXPECT_EQ(s->SupportedConsentTypes(),
              ConsentType::Analytics | ConsentType::AdvertisingIdentifier);
    // Both bad rows name the same class, so the messages are counted; a plain search could not
    // tell one from two.
    size_t missing = 0;
    for (const auto& e : log.Entries())
        missing += e.message.find("consent view type 'Quorvane.Privacy.NoSuchView' not found") !=
                   std::string::npos;
    EXPECT_EQ(missing, 2u) << "logged once per row";
    // A class of the wrong kind is refused as well: configuration cannot
    // make the service create anything but a view.
    EXPECT_TRUE(log.Contains(
        "consent view type 'Quorvane.Privacy.Data.PreferencesConsentStatusData' not found"));
}

TEST_F(ConsentTest, AskingRefusesWhatNoViewSupports) {
    // Row 2 pairs Analytics with a view that does not support it, which leads to the configuration
    // error below.
    Start(DocumentWith(
        ConsentNode({Row(1, "PlatformTest.ScriptedView", false),
                     Row(2, "Quorvane.Privacy.AdvertisingIdentifierConsentView", false)})));
    auto s = Service();
    struct Case {
        ConsentType asked;
        std::string error;
    };
    const Case cases[] = {
        {ConsentType::Profiling, "Unable to ask for consent. Unsupported consent type."},
        {ConsentType::PrivacyPolicy | ConsentType::Over16YearsOld,
         "Unable to ask for consent. Unsupported consent type."},
        {ConsentType::Analytics, "Configuration error. Invalid consent type for view."},
    };
    // The second case mixes a type that has a view with one that has none. The whole ask is
    // refused instead of being served in part, as the empty show list after the loop confirms.
    for (const Case& c : cases) {
        auto task = s->AskForConsentAsync(c.asked);
        Settle();
        auto r = Wait(task);
        EXPECT_EQ(r.Error.value_or(""), c.error) << ToString(c.asked);
    }
    EXPECT_TRUE(Script().shown.empty());
    // A view's own error ends the ask and applies nothing.
    Script().error = "user went away";
    auto r = s->AskForConsentAsync(ConsentType::PrivacyPolicy);
    Settle();
    EXPECT_EQ(Wait(r).Error.value_or(""), "user went away");
    EXPECT_EQ(s->GetConsentStatus(ConsentType::PrivacyPolicy), ConsentStatus::Unknown);
}

TEST_F(ConsentTest, OnlyChangedAnswersAreWrittenAnnouncedAndSaved) {
    Start(DocumentWith(ConsentNode(
        {Row(1, "PlatformTest.ScriptedView", false), Row(2, "PlatformTest.ScriptedView", false)})));
    Listen();
    auto s = Service();
    engine::LogCapture log;
    // One call with combined flags writes each type separately.
    s->SetConsentStatus(ConsentType::PrivacyPolicy | ConsentType::Analytics,
                        ConsentStatus::Granted);
    EXPECT_EQ(s->GetConsentStatus(ConsentType::PrivacyPolicy), ConsentStatus::Granted);
    EXPECT_EQ(s->GetConsentStatus(ConsentType::Analytics), ConsentStatus::Granted);
    EXPECT_TRUE(Changes().empty()) << "a direct write announces nothing";
    EXPECT_TRUE(engine::Prefs::Store()->HasPendingChanges()) << "and saves nothing";
    // Reading takes a single type. A combination yields Unknown and a log entry, even though both
    // of its types are Granted here.
    EXPECT_EQ(s->GetConsentStatus(ConsentType::PrivacyPolicy | ConsentType::Analytics),
              ConsentStatus::Unknown);
    EXPECT_TRUE(log.Contains("GetConsentStatus invalid 'consentType'"));
    // Clears the pending state, so the later check sees only what the next ask writes.
    engine::Prefs::Save();

    Script().answer = ConsentStatus::Granted;
    // The view answers Granted for both types, which matches the stored values, so nothing is
    // written, announced or left pending.
    auto same = s->AskForConsentAsync(ConsentType::PrivacyPolicy | ConsentType::Analytics);
    Settle();
    EXPECT_FALSE(Wait(same).HasError());
    EXPECT_TRUE(Changes().empty());
    EXPECT_FALSE(engine::Prefs::Store()->HasPendingChanges());

    Script().answer = ConsentStatus::Denied;
    auto changed = s->AskForConsentAsync(ConsentType::Analytics);
    Settle();
    EXPECT_EQ(Wait(changed).ConsentsStates->size(), 2u) << "the view is shown for its types";
    // Only Analytics was asked, but PrivacyPolicy shares the view, so it is answered and announced
    // too.
    EXPECT_EQ(Changes(), (std::vector<Change>{{ConsentType::PrivacyPolicy, ConsentStatus::Denied},
                                              {ConsentType::Analytics, ConsentStatus::Denied}}));
    // One show per ask, not per type: the first ask named two types and still added one entry.
    EXPECT_EQ(Script().shown.size(), 2u);
}

TEST_F(ConsentTest, IdentifierChangesAreForwardedWithoutAStoreWrite) {
    Start(std::nullopt, false);
    Listen();
    Settle();
    // Drops the Granted announcement from launch, leaving only the change made below.
    changes.clear();
    android::Device::Update(
        [](android::DeviceSettings& d) { d.advertisingId.limitAdTracking = true; });
    // A new identifier request picks up the changed device setting, and the service hears of it
    // from there. The request's own result is not needed.
    auto id = Core::GetService<AdvertisingId::IAdvertisingIdService>();
    (void)id->GetAdvertisingIdInfoAsync();
    Settle();
    EXPECT_EQ(Changes(),
              (std::vector<Change>{{ConsentType::AdvertisingIdentifier, ConsentStatus::Denied}}));
    EXPECT_EQ(Service()->GetConsentStatus(ConsentType::AdvertisingIdentifier),
              ConsentStatus::Denied);
    EXPECT_FALSE(engine::Prefs::HasKey("consent_status_AdvertisingIdentifier"));
}

TEST_F(ConsentTest, TwoAsksShowTheirPopupsOneAfterTheOther) {
    android::Device::Update([](android::DeviceSettings& d) {
        // In this mode the popup does not close by itself, so the test decides when each one ends.
        d.privacyPopup.mode = android::PrivacyPopupSettings::Mode::Never;
    });
    Start(DocumentWith(ConsentNode({Row(1, "Quorvane.Privacy.PrivacyPolicyView", false),
                                    Row(2, "Quorvane.Privacy.PrivacyPolicyView", false)})));
    auto s = Service();
    auto first = s->AskForConsentAsync(ConsentType::PrivacyPolicy);
    auto second = s->AskForConsentAsync(ConsentType::Analytics);
    Settle();
    // The second ask is queued: its popup has not been requested while the first is open.
    EXPECT_EQ(Popups(), 1u);
    ASSERT_NE(world.GetWorld().Find(PrivacyPolicyView::ProxyObjectName), nullptr)
        << "the proxy object exists while the popup is open";
    ClosePopup();
    EXPECT_TRUE(first.IsCompleted());
    EXPECT_FALSE(second.IsCompleted());
    // Closing the first popup already opened the second, within the same settle. The second ask
    // still gets a popup of its own although both types share one view.
    EXPECT_EQ(Popups(), 2u);
    ClosePopup();
    EXPECT_TRUE(second.IsCompleted());
    world.Step();  // destroys are carried out at the end of the frame
    EXPECT_EQ(world.GetWorld().Find(PrivacyPolicyView::ProxyObjectName), nullptr);
}

TEST_F(ConsentTest, AnUnansweredPopupEndsWithItsReceiver) {
    android::Device::Update([](android::DeviceSettings& d) {
        d.privacyPopup.mode = android::PrivacyPopupSettings::Mode::Never;
    });
    Start();
    ASSERT_EQ(Popups(), 1u);
    // The ask made at launch stays pending for as long as its popup has no answer.
    EXPECT_FALSE(Service()->AutomaticAskTask().IsCompleted());
    // The world that holds the receiver goes (as at the end of a run).
    world.GetWorld().DestroyImmediate(*world.GetWorld().Find(PrivacyPolicyView::ProxyObjectName));
    Settle();
    // Losing the receiver completes the ask instead of leaving it hanging, and the status stays
    // Unknown because no answer was given.
    EXPECT_TRUE(Service()->AutomaticAskTask().IsCompleted());
    EXPECT_EQ(Service()->GetConsentStatus(ConsentType::PrivacyPolicy), ConsentStatus::Unknown);
}

TEST_F(ConsentTest, ThePopupGrantsWhatItAskedButKeepsAnEarlierRefusal) {
    Start(DocumentWith(ConsentNode({Row(1, "Quorvane.Privacy.PrivacyPolicyView", false),
                                    Row(2, "Quorvane.Privacy.PrivacyPolicyView", false)})));
    auto s = Service();
    s->SetConsentStatus(ConsentType::Analytics, ConsentStatus::Denied);
    auto r = s->AskForConsentAsync(ConsentType::PrivacyPolicy);
    Settle();
    // Both types come back because they share the view. PrivacyPolicy was Unknown and becomes
    // Granted, while the earlier Denied for Analytics is kept.
    EXPECT_EQ(*Wait(r).ConsentsStates,
              (std::vector<ConsentState>{{ConsentType::PrivacyPolicy, ConsentStatus::Granted},
                                         {ConsentType::Analytics, ConsentStatus::Denied}}));
}

TEST_F(ConsentTest, PrivacyPopupReceivesTheNodeTextsAndRefusesASecondShow) {
    Start(DocumentWith(R"("core_applicationMetadata": {"privacyPolicyUrl": "https://p.example/pp",
                                                     "termsOfServiceUrl": "https://p.example/tos"})"),
          true, {"Core", "Metadata"});
    android::Device::Update([](android::DeviceSettings& d) {
        d.privacyPopup.mode = android::PrivacyPopupSettings::Mode::Never;
    });
    engine::LogCapture log;
    PrivacyPolicyView view;
    auto shown = view.Show({{ConsentType::PrivacyPolicy, ConsentStatus::Unknown},
                            {ConsentType::Analytics, ConsentStatus::Unknown}});
    auto again = view.Show({{ConsentType::PrivacyPolicy, ConsentStatus::Unknown}});
    // The refusal is immediate, so no settling is needed. It also leaves no trace in the recorder:
    // the two calls checked next both come from the first show.
    EXPECT_EQ(Wait(again).Error.value_or(""), "Can't show multiple consent screens at once");
    auto calls = android::Recorder::Of(android::names::PrivacyPopup);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Text(), "ConfigureTosAndPrivacyPolicyPopup(true)");
    EXPECT_EQ(
        calls[1].Text(),
        "ShowTosAndPrivacyPolicyPopup(\"Important Notice\", \"I confirm I have read and accept the "
        "Privacy Policy and Terms of Service.\", \"Terms of Service\", \"Privacy Policy\", "
        "\"Accept & "
        "Continue\", \"https://p.example/tos\", \"https://p.example/pp\", \"You need to accept the "
        "privacy policy first.\")");
    EXPECT_TRUE(
        log.Contains(engine::LogType::Error, "There is no Localization module in the project."));

    // The close message arrives on the Java thread and is delivered on the
    // main thread, by the object's name.
    android::JavaThread::Post([] {
        android::Bridge::SendMessageToEngine(PrivacyPolicyView::ProxyObjectName,
                                             "NativePopupClosed", "");
    });
    // Waits until the Java thread has sent the message, so the check below shows that delivery,
    // not sending, is what is outstanding.
    android::JavaThread::WaitIdle();
    EXPECT_FALSE(shown.IsCompleted()) << "not before the main thread runs it";
    Settle();
    EXPECT_EQ(*Wait(shown).ConsentsStates,
              (std::vector<ConsentState>{{ConsentType::PrivacyPolicy, ConsentStatus::Granted},
                                         {ConsentType::Analytics, ConsentStatus::Granted}}));
}

TEST_F(ConsentTest, AStoreNamedByConfigurationMustBeARegisteredStore) {
    engine::LogCapture log;
    // The store name refers to a registered class of the wrong kind, a view. The service still
    // starts and asks succeed, but their answers are not kept.
    Start(DocumentWith(ConsentNode({Row(1, "PlatformTest.ScriptedView", false)},
                                   "Quorvane.Privacy.PrivacyPolicyView")));
    auto s = Service();
    EXPECT_TRUE(log.Contains("could not create instance of 'Quorvane.Privacy.PrivacyPolicyView'"));
    Script().answer = ConsentStatus::Granted;
    auto r = s->AskForConsentAsync(ConsentType::PrivacyPolicy);
    Settle();
    EXPECT_FALSE(Wait(r).HasError());
    EXPECT_EQ(s->GetConsentStatus(ConsentType::PrivacyPolicy), ConsentStatus::Unknown)
        << "without a store nothing is kept";
    EXPECT_EQ(Wait(s->OpenConsentManagementAsync()).Error.value_or(""),
              "Configuration consent view is not configured.");
}

TEST_F(ConsentTest, ManagementViewAppliesItsAnswers) {
    Start(DocumentWith(ConsentNode({Row(8, "PlatformTest.ScriptedView", false)},
                                   "Quorvane.Privacy.Data.PreferencesConsentStatusData",
                                   "PlatformTest.ScriptedView")));
    Script().answer = ConsentStatus::Denied;
    auto r = Service()->OpenConsentManagementAsync();
    Settle();
    // The management view receives five types, not just the one configured in a row.
    EXPECT_EQ(Wait(r).ConsentsStates->size(), 5u);
    // Profiling has no row here, so management answers are applied without regard to the
    // configured rows.
    EXPECT_EQ(Service()->GetConsentStatus(ConsentType::Profiling), ConsentStatus::Denied);
}

// Run in a process of its own by the test below: answers, then dies.
TEST_F(ConsentTest, DISABLED_AnswerThenDie) {
    const char* file = std::getenv("WK_CONSENT_PREFS");
    // Without the variable the test skips, so a manual run that includes disabled tests does not
    // kill its own process.
    if (!file) GTEST_SKIP();
    // Swaps the fixture's preferences for the file the parent will inspect.
    engine::Prefs::Close();
    engine::Prefs::Open(file);
    Start();
    if (Service() &&
        Service()->GetConsentStatus(ConsentType::PrivacyPolicy) == ConsentStatus::Granted)
        kill(getpid(), SIGKILL);  // no orderly shutdown
    // An ordinary exit tells the parent that the grant was never reached, since it expects death
    // by a signal.
    _exit(3);
}

TEST_F(ConsentTest, AnAnswerSurvivesAKillRightAfterIt) {
    // Closing and deleting the file makes the child's start a first launch, with no stored answer
    // to find.
    engine::Prefs::Close();
    std::filesystem::remove(prefsFile);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("WK_CONSENT_PREFS", prefsFile.c_str(), 1);
        // Running the binary afresh gives the child a clean process instead of a copy of this
        // one's state. The filter selects the one helper test, and the second flag is needed
        // because its name starts with DISABLED_.
        execl("/proc/self/exe", "sdk_core_tests",
              "--gtest_filter=ConsentTest.DISABLED_AnswerThenDie",
              "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
        // Reached only if execl fails, because a successful call does not return.
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // True only when a signal ended the child. A skip or the exit codes 3 and 4 are normal exits
    // and fail here.
    ASSERT_TRUE(WIFSIGNALED(status))
        << "the child did not reach its answer (status " << status << ")";
    // Reads the file through a separate store, so the values must have reached the disk before the
    // kill.
    engine::PrefsStore reopened(prefsFile);
    EXPECT_EQ(reopened.GetInt("consent_status_PrivacyPolicy"), 1);
    EXPECT_EQ(reopened.GetInt("consent_status_Analytics"), 1);
    // Reopens the global store closed at the top, so that code running after the test body finds
    // it open.
    engine::Prefs::Open(prefsFile);
}

}  // namespace
}  // namespace platformtest
