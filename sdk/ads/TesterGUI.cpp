/*
 * Watches a stroke across the screen corners and toggles a panel of test buttons when it follows
 * the configured series. Awake claims the single instance and reads the setting; Start turns it
 * into the codes in sequenceArray and works out the corner zones. Update passes pointer positions
 * to TrackTouch, which records newly reached corners in inputSequence and has CheckSequence
 * compare the two lists. The Hidden flag joins this half to the drawing half: showing and hiding
 * set it, and OnGUI draws nothing while it is true.
 */
#include "sdk/ads/TesterGUI.h"

#include <algorithm>
#include <regex>

#include "android/AndroidJava.h"
#include "engine/core/Debug.h"
#include "engine/core/World.h"
#include "engine/input/InputSystem.h"
#include "engine/platform/AppPlatform.h"
#include "engine/render/Screen.h"
#include "sdk/ads/MOXTA.h"
#include "sdk/core/Firebase/IFirebaseService.h"
#include "sdk/core/Services/Core.h"
#include "vendor/Mediation.h"


using Vantorp::HyperCasual::MOXTA;

namespace {

TesterGUI* g_instance = nullptr;

// Gives null for None, which TrackTouch takes as nothing to record.
const char* CornerCode(TesterGUI::ScreenCorner c) {
    switch (c) {
        case TesterGUI::ScreenCorner::TopLeft: return TesterGUI::TopLeft;
        case TesterGUI::ScreenCorner::TopRight: return TesterGUI::TopRight;
        case TesterGUI::ScreenCorner::BottomLeft: return TesterGUI::BottomLeft;
        case TesterGUI::ScreenCorner::BottomRight: return TesterGUI::BottomRight;
        case TesterGUI::ScreenCorner::None: break;
    }
    return nullptr;
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: an empty string is found at every
// position and the loop would not end.
void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

void OpenMediationDebugger() { sim::Mediation::Instance().ShowMediationDebugger(); }

}  // namespace

TesterGUI* TesterGUI::Instance() { return g_instance; }

// A square screen counts as portrait.
TesterGUI::Orientation TesterGUI::CurrentOrientation() {
    return engine::Screen::Width() > engine::Screen::Height() ? Orientation::Landscape
                                                              : Orientation::Portrait;
}

void TesterGUI::Awake() {
    // A second panel removes itself and leaves the first one's registration alone.
    if (g_instance && g_instance != this) {
        engine::Destroy(GetObject());
        return;
    }
    g_instance = this;
    orientation = CurrentOrientation();
    mobileInput = engine::AppPlatform::Platform() == engine::RuntimePlatform::Android ||
                  engine::AppPlatform::Platform() == engine::RuntimePlatform::IPhonePlayer;
    // A sequence set before Awake takes precedence over the local configuration.
    if (Sequence.empty()) Sequence = MOXTA::GetLocalParameter(SequenceSetting);
    // Under the facade it already lives across loads with its parent.
    if (!GetObject().ParentObject()) GetObject().GetWorld().DontDestroyOnLoad(GetObject());
}

void TesterGUI::OnDestroy() {
    // Matters for a duplicate that Awake destroyed: its end must not unregister the surviving
    // panel.
    if (g_instance == this) g_instance = nullptr;
}

// Parses the sequence in steps that depend on their order: closing semicolon, capitals, aliases,
// check, split. "ul;br" becomes "ul;br;", then "UL;BR;", then "TL;BR;" and at last the entries TL
// and BR. A rejected sequence leaves sequenceArray empty, and CheckSequence then does nothing.
void TesterGUI::Start() {
    std::string s = CheckSemicolonAtSequenceEnd(Sequence);
    // Changes a to z whatever the locale is; ConvertSequence and the pattern below know just
    // capitals.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(c >= 'a' && c <= 'z' ? c - 32 : c); });
    s = ConvertSequence(s);
    static const std::regex codes("(TL;|TR;|BL;|BR;)+");
    std::smatch first;
    sequenceArray.clear();
    // The messages never quote the sequence: it is the unlock code.
    if (!std::regex_search(s, first, codes)) {
        // A setting without a single valid code ends here too, not just an empty one, which has
        // become ";" by now.
        engine::Debug::LogError("Sequence is empty! You must enter a sequence!");
    } else if (first.position(0) != 0 || size_t(first.length(0)) != s.size()) {
        // The match must cover the whole text: "TL;XX;" matches with three of its six characters
        // and is refused.
        engine::Debug::LogError("Sequence is invalid. Not possible to unlock screen with this sequence.");
    } else {
        // Without this the split would add an empty last entry, which no corner code could equal.
        s.pop_back();
        for (size_t start = 0;;) {
            size_t end = s.find(';', start);
            sequenceArray.push_back(s.substr(start, end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    CalculateScreenCorners();
    SetGuiDrawing(!Hidden);
    SetGuiDepth(0);
}

void TesterGUI::Update() {
    if (!EnableGUI) return;
    if (CurrentOrientation() != orientation) {
        orientation = CurrentOrientation();
        StartRoutine(RecalculateAfterRotation());
    }
    engine::InputSystem& input = engine::InputSystem::Of(GetObject().GetWorld());
    if (mobileInput) {
        for (const engine::PointerInput& p : input.PointerEvents()) {
            // Just the first event of pointer 0 counts in a frame. A press clears the tracking
            // without recording a corner, so the starting corner is recorded at the first move.
            if (p.pointerId != 0) continue;
            if (p.phase == engine::PointerPhase::Down)
                ResetTracking();
            else if (p.phase == engine::PointerPhase::Move)
                TrackTouch(p.position);
            break;
        }
        return;
    }
    // With the mouse, the frame of the press both clears the tracking and records the corner under
    // the pointer.
    if (input.WasPressedThisFrame("<Mouse>/leftButton")) ResetTracking();
    if (input.IsPressed("<Mouse>/leftButton")) TrackTouch(input.ReadControl("<Mouse>/position"));
}

// Lets two frames end before it reads the screen size; the old corner zones stay in force until
// then.
engine::Routine TesterGUI::RecalculateAfterRotation() {
    co_await engine::WaitEndOfFrame{};
    co_await engine::WaitEndOfFrame{};
    CalculateScreenCorners();
}

// Records a corner on arrival, not for as long as the pointer rests there. Leaving the zones sets
// lastCorner to None, so coming back to the same corner records it again: TL, middle, TL gives two
// entries.
void TesterGUI::TrackTouch(glm::vec2 position) {
    ScreenCorner corner = GetCorner(position);
    if (corner == lastCorner) return;
    if (const char* code = CornerCode(corner)) inputSequence.emplace_back(code);
    lastCorner = corner;
    CheckSequence();
}

void TesterGUI::CheckSequence() {
    // The empty check must come first: two empty lists would be equal and toggle the panel.
    if (sequenceArray.empty() || !CheckInputSequence()) return;
    if (Hidden)
        ShowTesterGUI();
    else
        HideTesterGUI();
}

// Compares just the latest codes, so other corners passed before the right ones do no harm. With
// TL, BR wanted and BL, TL, BR recorded, BL is dropped and the rest matches.
bool TesterGUI::CheckInputSequence() {
    // Guards the subtraction below, which would otherwise reach before the start of the list.
    if (inputSequence.size() < sequenceArray.size()) return false;
    inputSequence.erase(inputSequence.begin(),
                        inputSequence.end() - std::ptrdiff_t(sequenceArray.size()));
    if (inputSequence != sequenceArray) return false;
    ResetTracking();
    return true;
}

void TesterGUI::ResetTracking() {
    inputSequence.clear();
    lastCorner = ScreenCorner::None;
}

void TesterGUI::HideTesterGUI() {
    Hidden = true;
    SetGuiDrawing(false);
}

void TesterGUI::ShowTesterGUI() {
    Hidden = false;
    SetGuiDrawing(true);
    // Later openings of this panel skip the subscriptions, which would otherwise log an event
    // several times.
    if (!initialized) {
        initialized = true;
        // The handlers hold a pointer to a string literal and nothing of the panel, so they stay
        // valid after it is destroyed.
        auto logger = [](const char* text) {
            return [text] { engine::Debug::Log(std::string("TestMOXTA :: ") + text); };
        };
        // Subscribed for the whole process, as the panel's log is.
        MOXTA::VideoSuccessEvent().Subscribe(logger("VideoSuccessEvent"));
        MOXTA::VideoFailEvent().Subscribe(logger("VideoFailEvent"));
        MOXTA::VideoCancelEvent().Subscribe(logger("VideoCancelEvent"));
        MOXTA::VideoDisplayEvent().Subscribe(logger("VideoDisplayEvent"));
        MOXTA::VideoClickEvent().Subscribe(logger("VideoClickEvent"));
        MOXTA::InterstitialCloseEvent().Subscribe(logger("InterstitialCloseEvent"));
        MOXTA::InterstitialDisplayEvent().Subscribe(logger("InterstitialDisplayEvent"));
        MOXTA::InterstitialClickEvent().Subscribe(logger("InterstitialClickEvent"));
        MOXTA::InterstitialFailEvent().Subscribe(logger("InterstitialFailEvent"));
        MOXTA::BannerDisplayEvent().Subscribe(logger("BannerDisplayEvent"));
        MOXTA::LoginInGCSuccessfullEvent().Subscribe(logger("LoginInGCSuccessfullEvent event"));
        MOXTA::LoginInGCFailEvent().Subscribe(logger("LoginInGCFailEvent event"));
    }
    OpenMediationDebugger();
}

void TesterGUI::OnDisable() {
    if (!Hidden) HideTesterGUI();
}

// Expects y to grow upwards, as the top zones have the larger y. From a CornerSize of 0.5 on the
// zones meet, and the first test that fits decides.
TesterGUI::ScreenCorner TesterGUI::GetCorner(glm::vec2 p) const {
    if (p.x <= vTopLeft.x && p.y >= vTopLeft.y) return ScreenCorner::TopLeft;
    if (p.x <= vBottomLeft.x && p.y <= vBottomLeft.y) return ScreenCorner::BottomLeft;
    if (p.x >= vTopRight.x && p.y >= vTopRight.y) return ScreenCorner::TopRight;
    if (p.x >= vBottomRight.x && p.y <= vBottomRight.y) return ScreenCorner::BottomRight;
    return ScreenCorner::None;
}

// CornerSize is a share of each side. At 0.2 on a 1000 by 500 screen the left zones end at x 200,
// the right ones start at 800, the bottom ones end at y 100 and the top ones start at 400.
void TesterGUI::CalculateScreenCorners() {
    const float c = CornerSize, w = float(engine::Screen::Width()), h = float(engine::Screen::Height());
    vTopLeft = {c * w, (1 - c) * h};
    vBottomLeft = {c * w, c * h};
    vTopRight = {(1 - c) * w, (1 - c) * h};
    vBottomRight = {(1 - c) * w, c * h};
}

// Maps a second spelling of the corners to the codes CornerCode gives, so that either can be used
// in the setting. Expects capitals.
std::string TesterGUI::ConvertSequence(std::string text) {
    ReplaceAll(text, "UL", "TL");
    ReplaceAll(text, "DL", "BL");
    ReplaceAll(text, "DR", "BR");
    ReplaceAll(text, "UR", "TR");
    return text;
}

// The pattern in Start wants a semicolon after each code, the last one included; an empty text
// becomes ";".
std::string TesterGUI::CheckSemicolonAtSequenceEnd(std::string text) {
    if (text.empty() || text.back() != ';') text += ';';
    return text;
}

void TesterGUI::OnGUI() {
    if (!EnableGUI || Hidden) return;
    const float W = float(engine::Screen::Width()), H = float(engine::Screen::Height());
    // Row and column are shares of the screen, and five buttons fill a row. Row 0.1, column 0.4 on
    // a 1000 by 500 screen gives x 400, y 50, width 200 and height 50.
    auto button = [&](float row, float column, const char* label) {
        return engine::GUI::Button(engine::Rect(column * W, row * H, 0.2f * W, 0.1f * H), label);
    };
    if (button(0, 0, "Show Video")) MOXTA::ShowRewarded("DefaultRewardedVideo");
    // The placement is the rewarded one, as the panel always sent it.
    if (button(0, 0.2f, "Show Interstitial")) MOXTA::ShowInterstitial("DefaultRewardedVideo");
    if (button(0, 0.4f, "Show Banner")) MOXTA::ShowBanner();
    if (button(0, 0.6f, "Hide Banner")) MOXTA::HideBanner();
    // Takes effect from the next pass on; the rest of this pass still draws its buttons.
    if (button(0, 0.8f, "Exit Tester Mode")) HideTesterGUI();
    if (button(0.1f, 0, "Firebase Log Event")) {
        if (auto analytics = Core::GetService<Quorvane::Firebase::IFirebaseService>())
            analytics->LogEvent("testEvent",
                                {{"keyA", 1.0f}, {"keyB", "val2"}, {"keyC", int32_t(15)}});
    }
    if (button(0.1f, 0.2f, "Firebase Fetch RemoteConfig")) {
        if (auto remote = Core::GetService<Quorvane::Firebase::IFirebaseRemoteConfigService>())
            remote->FetchRemoteConfig();
    }
    if (button(0.1f, 0.4f, "Firebase Set Custom"))
        MOXTA::CrashlyticsSetCustomKey("TestKey", std::string("StringValue"));
    if (button(0.1f, 0.6f, "Firebase Crashlytics SetUser Id")) MOXTA::CrashlyticsSetUserId("testid");
    if (button(0.1f, 0.8f, "CRASH TEST")) CrashTest();
    if (button(0.2f, 0, "Applovin Debugger")) OpenMediationDebugger();
}

// Hands a Java exception straight to the uncaught-exception handler of the main looper's thread
// instead of throwing it, so nothing unwinds here. What follows depends on the handler installed;
// a std::exception from the bridge calls is just logged.
void TesterGUI::CrashTest() {
    try {
        auto error = android::AndroidJavaObject::New("java.lang.Exception",
                                                     "This is a test crash, ignore.");
        android::AndroidJavaClass looper("android.os.Looper");
        auto thread = looper.CallStatic<android::AndroidJavaObject>("getMainLooper")
                          .Call<android::AndroidJavaObject>("getThread");
        auto handler = thread.Call<android::AndroidJavaObject>("getUncaughtExceptionHandler");
        handler.Call("uncaughtException", thread, error);
    } catch (const std::exception& e) {
        engine::Debug::LogError(std::string("TesterGUI :: CrashTest :: ") + e.what());
    }
}
