/*
 * Works the hidden tester panel with simulated mouse input: a stroke through the screen corners in
 * a set order shows or hides it, and its buttons reach ads, remote config, crash keys and a test
 * crash. Pointer events are only queued, and take effect when the world steps, so the helpers step
 * after queueing. Panel creates the panel together with the input frame system of the current
 * world, and Restart drops that system before the world is replaced. Screen size and the
 * process-end hook are global, so the fixture resets them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "FacadeTestSupport.h"
#include "android/Classes.h"
#include "android/Device.h"
#include "android/Recorder.h"
#include "engine/core/Debug.h"
#include "engine/input/InputFrameSystem.h"
#include "engine/render/Screen.h"
#include "sdk/ads/TesterGUI.h"
#include "vendor/Mediation.h"

using namespace facadetest;
using Vantorp::HyperCasual::MOXTA;
using Corner = TesterGUI::ScreenCorner;

namespace {

// Screen points (origin bottom left) of a 540 x 960 screen.
const glm::vec2 kTL{20, 940}, kTR{520, 940}, kBL{20, 20}, kBR{520, 20}, kMid{270, 480};
const char* kSequence = "TL;TR;BR;BL;TL";

class TesterPanelTest : public FacadeTest {
protected:
    void SetUp() override {
        FacadeTest::SetUp();
        engine::Screen::Reset();
    }
    void TearDown() override {
        // The input system was built on the world, so it has to go before the base class takes the
        // world down.
        inputFrames.reset();
        // A hook set by a test may refer to that test's local variables, which are gone by now.
        android::SetProcessEnd({});
        engine::Screen::Reset();
        FacadeTest::TearDown();
    }

    // A new launch; the input of the old world goes with it.
    void Restart() {
        inputFrames.reset();
        Relaunch();
    }
    TesterGUI& Panel(const std::string& sequence = kSequence) {
        // Made once for each world and shared by later panels, so that input is not processed
        // twice in a frame.
        if (!inputFrames) inputFrames = std::make_unique<engine::InputFrameSystem>(w->world.GetWorld());
        auto& o = w->world.GetWorld().CreateObject("TesterGUI");
        auto* p = o.AddComponent<TesterGUI>();
        p->Sequence = sequence;
        w->Step();  // its first frame parses the sequence
        return *p;
    }
    std::unique_ptr<engine::InputFrameSystem> inputFrames;
    engine::InputSystem& Input() { return engine::InputSystem::Of(w->world.GetWorld()); }
    // One stroke of the mouse: pressed at the first point, dragged through
    // the others a frame each, then lifted.
    void Stroke(std::initializer_list<glm::vec2> points) {
        // The points must not be empty, as the lift below reuses the last one. Lifting in place
        // means the release enters no further corner.
        bool first = true;
        for (glm::vec2 p : points) {
            Input().QueuePointer(-1, first ? engine::PointerPhase::Down : engine::PointerPhase::Move, p);
            first = false;
            w->Step();
        }
        Input().QueuePointer(-1, engine::PointerPhase::Up, *(points.end() - 1));
        w->Step();
    }
    // A press on the panel's button in row r, column c (tenths and fifths of
    // the screen from the top left).
    void Press(int row, int column) {
        // Aims at the middle of the button on a 540 x 960 screen: row 1, column 4 gives x = 108 *
        // 4.5 = 486 and y = 960 - 96 * 1.5 = 816. Rows count from the top while screen y grows
        // upwards, hence the subtraction.
        glm::vec2 p(0.2f * 540 * (float(column) + 0.5f), 960 - 0.1f * 960 * (float(row) + 0.5f));
        Input().QueuePointer(-1, engine::PointerPhase::Down, p);
        w->Step();
        Input().QueuePointer(-1, engine::PointerPhase::Up, p);
        w->Step();
    }
};

}  // namespace

TEST_F(TesterPanelTest, OnlyARemoteSwitchLoadedAfterTheStartCreatesThePanel) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> remote;  // empty: the load fails
        bool loadBeforeStart;
        bool panel;
    } cases[] = {
        {"switched on", {{"TESTER_GUI_ON", "TRUE"}}, false, true},
        {"not exactly TRUE", {{"TESTER_GUI_ON", "true"}}, false, false},
        {"absent", {{"TelkRewardedInterval", "3"}}, false, false},
        {"load failed", {}, false, false},
        {"loaded before the start", {{"TESTER_GUI_ON", "TRUE"}}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own launch, or a panel created by an earlier one would still be
        // found.
        Restart();
        StartCore();
        auto load = [&] {
            if (c.remote.empty())
                Remote()->failed.Raise();
            else
                Remote()->Load(c.remote);
        };
        // Loaded here, before the facade starts, the same TRUE creates no panel: what counts is a
        // load that happens while the facade runs.
        if (c.loadBeforeStart) load();
        StartFacade();
        if (!c.loadBeforeStart) load();
        w->Step(2);
        engine::Object* o = w->world.GetWorld().Find("TesterGUI");
        EXPECT_EQ(o != nullptr, c.panel);
        EXPECT_EQ(TesterGUI::Instance() != nullptr, c.panel);
        if (o) {
            // A child of the facade, hidden until unlocked; a second load adds no second panel.
            EXPECT_EQ(o->ParentObject(), w->world.GetWorld().Find("MOXTA"));
            EXPECT_TRUE(TesterGUI::Instance()->Hidden);
            Remote()->Load(c.remote);
            w->Step(2);
            EXPECT_EQ(w->world.GetWorld().FindObjectsOfType<TesterGUI>().size(), 1u);
        }
    }
}

// Case does not matter, U and D are read as T and B, and a closing semicolon adds nothing. One bad
// item refuses the whole sequence and leaves sequenceArray empty; "QQ" alone is reported as empty,
// not as invalid.
TEST_F(TesterPanelTest, SequenceSettingIsNormalisedOrRefusedWithoutBeingLogged) {
    struct Case {
        const char* setting;
        std::vector<std::string> parsed;  // empty: refused
        const char* error;
    } cases[] = {
        {"TL;TR;BR;BL;TL", {"TL", "TR", "BR", "BL", "TL"}, nullptr},
        {"tl;tr;br;", {"TL", "TR", "BR"}, nullptr},
        {"ul;Ur;DR;dl", {"TL", "TR", "BR", "BL"}, nullptr},
        {"TL;XY;BR", {}, "Sequence is invalid. Not possible to unlock screen with this sequence."},
        {"TL;TRBR", {}, "Sequence is invalid. Not possible to unlock screen with this sequence."},
        {"", {}, "Sequence is empty! You must enter a sequence!"},
        {"QQ", {}, "Sequence is empty! You must enter a sequence!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        Restart();
        engine::LogCapture log;
        TesterGUI& p = Panel(c.setting);
        EXPECT_EQ(p.sequenceArray, c.parsed);
        if (c.error)
            EXPECT_TRUE(log.Contains(engine::LogType::Error, c.error));
        else
            EXPECT_EQ(log.Count(engine::LogType::Error), 0u);
        // An empty setting is found in any message, so it is left out of this check.
        if (*c.setting)
            for (const auto& e : log.Entries()) EXPECT_EQ(e.message.find(c.setting), std::string::npos);
        // An accepted sequence unlocks with its stroke; a refused one never,
        // whatever is drawn.
        if (c.parsed.empty()) {
            Stroke({kTL, kTR, kBR, kBL, kTL, kBR, kTR, kBL});
            EXPECT_TRUE(p.Hidden);
        } else {
            const std::map<std::string, glm::vec2> at{{"TL", kTL}, {"TR", kTR}, {"BL", kBL}, {"BR", kBR}};
            bool first = true;
            // The mouse is not lifted in this loop, so the panel must open on reaching the last
            // corner and not on the release.
            for (const auto& code : c.parsed) {
                Input().QueuePointer(-1, first ? engine::PointerPhase::Down : engine::PointerPhase::Move, at.at(code));
                first = false;
                w->Step();
            }
            EXPECT_FALSE(p.Hidden);
        }
        w->world.GetWorld().Destroy(p.GetObject());
        w->Step();
    }
}

// The limits themselves belong to the corner: x = 108 with y = 768 is still top left, while half a
// pixel further in on either axis is not. The point (270, 960) touches the top edge but lies
// between the two corners.
TEST_F(TesterPanelTest, CornerRegionsIncludeTheirInnerLimitsAndFollowARotation) {
    TesterGUI& p = Panel();
    struct Case {
        glm::vec2 at;
        Corner corner;
    } cases[] = {
        {{108, 768}, Corner::TopLeft},     {{108.5f, 768}, Corner::None},
        {{108, 767.5f}, Corner::None},     {{0, 0}, Corner::BottomLeft},
        {{108, 192}, Corner::BottomLeft},  {{432, 768}, Corner::TopRight},
        {{432, 192}, Corner::BottomRight}, {{540, 0}, Corner::BottomRight},
        {{270, 960}, Corner::None},        {{kMid}, Corner::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(p.GetCorner(c.at), c.corner) << c.at.x << "," << c.at.y;

    // After the turn a fifth is 192 wide and 108 high, so the top right corner starts at 960 - 192
    // = 768 and 540 - 108 = 432. The panel works out its limits in a frame, so the world must step
    // before they are read.
    engine::Screen::SetSize(960, 540);
    w->Step(2);
    EXPECT_EQ(p.vTopRight, glm::vec2(768, 432));
    EXPECT_EQ(p.vBottomLeft, glm::vec2(192, 108));
    EXPECT_EQ(p.GetCorner({800, 500}), Corner::TopRight);
}

TEST_F(TesterPanelTest, OneStrokeThroughTheCornersTogglesThePanel) {
    TesterGUI& p = Panel();
    const size_t debuggers = sim::Mediation::Instance().Calls().Count("ShowMediationDebugger");

    // Lifting the mouse half-way starts over.
    Stroke({kTL, kTR, kBR});
    Stroke({kBL, kTL});
    EXPECT_TRUE(p.Hidden);
    EXPECT_TRUE(p.Controls().empty());

    // Extra corners before the right ones do not matter.
    Stroke({kBR, kBL, kTL, kMid, kTR, kBR, kBL, kTL});
    EXPECT_FALSE(p.Hidden);
    EXPECT_EQ(p.Controls().size(), 11u);
    // Showing the panel also opens the mediation debugger, once.
    EXPECT_EQ(sim::Mediation::Instance().Calls().Count("ShowMediationDebugger"), debuggers + 1);

    // The same stroke hides it again.
    Stroke({kTL, kTR, kBR, kBL, kTL});
    EXPECT_TRUE(p.Hidden);
    EXPECT_TRUE(p.Controls().empty());
}

TEST_F(TesterPanelTest, StayingInACornerCountsOnceLeavingAndComingBackTwice) {
    TesterGUI& p = Panel("TL;TL;BR");
    // The first three points all lie in the top left region, so this reads as TL, BR and lacks the
    // second TL. The next stroke leaves through the middle and comes back, which gives TL, TL, BR.
    Stroke({kTL, {30, 930}, {40, 900}, kBR});
    EXPECT_TRUE(p.Hidden);
    Stroke({kTL, kMid, kTL, kBR});
    EXPECT_FALSE(p.Hidden);
}

TEST_F(TesterPanelTest, ButtonsDriveAdsAndDiagnosticsThroughTheFacade) {
    StartCore();
    StartFacade();
    GrantAll();
    // The show button needs a loaded ad, so the test waits for readiness before it presses
    // anything.
    ASSERT_TRUE(w->StepUntil([] { return MOXTA::IsRewardedReady("DefaultRewardedVideo"); }));
    TesterGUI& p = Panel();
    engine::LogCapture log;

    // Hidden, a press where a button would be does nothing.
    Press(0, 0);
    w->StepSeconds(4);
    EXPECT_TRUE(videoOutcomes.empty());

    Stroke({kTL, kTR, kBR, kBL, kTL});
    ASSERT_FALSE(p.Hidden);
    Press(0, 0);  // "Show Video"
    // The simulated video takes time to play out; its outcome is checked only after these seconds.
    w->StepSeconds(4);
    EXPECT_EQ(videoOutcomes, std::vector<std::string>{"success"});
    EXPECT_TRUE(log.Contains("TestMOXTA :: VideoDisplayEvent"));
    EXPECT_TRUE(log.Contains("TestMOXTA :: VideoSuccessEvent"));

    // Starting up may already have fetched, so the press is measured against the count just before
    // it.
    const int fetches = Remote()->fetches;
    Press(1, 1);  // "Firebase Fetch RemoteConfig"
    EXPECT_EQ(Remote()->fetches, fetches + 1);
    Press(1, 2);  // "Firebase Set Custom"
    EXPECT_EQ(Core::GetService<FakeCrashReports>()->keys["TestKey"], "StringValue");
    const size_t debuggers = sim::Mediation::Instance().Calls().Count("ShowMediationDebugger");
    Press(2, 0);  // "Applovin Debugger"
    EXPECT_EQ(sim::Mediation::Instance().Calls().Count("ShowMediationDebugger"), debuggers + 1);

    Press(0, 4);  // "Exit Tester Mode"
    EXPECT_TRUE(p.Hidden);
    // The same spot that showed a video before must now do nothing, so the number of outcomes
    // stays at 1.
    Press(0, 0);
    w->StepSeconds(4);
    EXPECT_EQ(videoOutcomes.size(), 1u);

    // Disabling hides a shown panel.
    Stroke({kTL, kTR, kBR, kBL, kTL});
    ASSERT_FALSE(p.Hidden);
    p.SetEnabled(false);
    EXPECT_TRUE(p.Hidden);
}

TEST_F(TesterPanelTest, CrashTestHandsTheExceptionToTheMainThreadsHandler) {
    std::vector<int> ended;
    // The hook records the status in place of ending the process, so the test can go on and check
    // what the crash left behind.
    android::SetProcessEnd([&](int status) { ended.push_back(status); });
    android::RegisterSimulatedClasses();
    // Drops calls recorded earlier, so the single handler call counted below comes from this
    // press.
    android::Recorder::Clear();
    TesterGUI& p = Panel();
    Stroke({kTL, kTR, kBR, kBL, kTL});
    Press(1, 4);  // "CRASH TEST"
    EXPECT_EQ(ended, std::vector<int>{134});
    auto calls = android::Recorder::Of("java.lang.Thread$UncaughtExceptionHandler", "uncaughtException");
    ASSERT_EQ(calls.size(), 1u);
    // The report file is searched as plain text for two fragments, so other records in it do not
    // disturb the checks.
    std::ifstream report(android::Device::UserFile("android/crashlytics.jsonl"));
    std::stringstream text;
    text << report.rdbuf();
    EXPECT_NE(text.str().find("\"type\":\"crash\""), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("This is a test crash, ignore."), std::string::npos);
    (void)p;
}
