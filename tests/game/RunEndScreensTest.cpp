// The screens after a run as the shipped interface scene wires them: opened
// by the run's outcome, answered through their own buttons and the ad pacing.

#include <string>
#include <vector>

#include "FlowTestSupport.h"
#include "GameTestSupport.h"
#include "engine/assets/AssetError.h"
#include "engine/assets/Scenes.h"
#include "engine/core/Time.h"
#include "engine/prefs/Prefs.h"
#include "engine/tween/Tween.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Presentation.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Text.h"
#include "game/Actor2D.h"
#include "game/Ads/ADEventManager.h"
#include "game/Boons/BoonHolder.h"
#include "game/Companions/CompanionData.h"
#include "game/Enemy.h"
#include "game/Flow/GameManager.h"
#include "game/Flow/RunOutcome.h"
#include "game/RunCounters.h"
#include "game/UI/BoonSelection.h"
#include "game/UI/RunEndScreens.h"

namespace game_test {
namespace {

using GameSystem::UI::GameOverScreen;
using Gearkit::Variables::ActorVariable;
using Gearkit::Variables::IntVariable;
using Gearkit::Variables::VoidVariable;

// Gives the loaded asset by reference. The tests and the scene's screens talk to each other
// through these shared variables, so a copy would cut the link.
template <class T>
T& Asset(const char* path) {
    return engine::Assets::Load<T>(path);
}

// A finger's press and release on the named button of a screen.
bool Tap(const UIVisualElement* screen, const char* button) {
    engine::Transform* t = screen->GetTransform().Find(button);
    // A missing or hidden button returns false, so asserting on Tap also checks that the button is
    // on show. True does not say that the button received the press; the checks after it do that.
    if (!t || !t->GetObject().ActiveInHierarchy()) return false;
    glm::vec3 c[4];
    t->GetObject().GetComponent<engine::RectTransform>()->GetWorldCorners(c);
    // Corners 0 and 2 lie opposite each other, so half their sum is the centre of the button.
    glm::vec2 at = engine::RectTransformUtility::WorldToScreenPoint(nullptr, (c[0] + c[2]) * 0.5f);
    // The events go straight to the event system instead of through a queue, so the click has been
    // handled when Tap returns and its results can be checked without a step.
    engine::EventSystem::Current()->ProcessPointer({-1, engine::PointerPhase::Down, at});
    engine::EventSystem::Current()->ProcessPointer({-1, engine::PointerPhase::Up, at});
    return true;
}

// The UI scene with the ad pacing beside it; the ads facade is faked and has
// a rewarded ad ready.
class RunEndScreensTest : public GameTest {
protected:
    // The tween system and the presentation are members, so they are ready before the scene is
    // loaded in this body.
    RunEndScreensTest() : tweens(W()), presentation(W()) {
        engine::Debug::SetEnabled(false);
        RunCounters::Reset();
        // Wallet and vault are shared assets and may still hold the amounts of an earlier test.
        wallet.SetValue(0);
        vault.SetValue(0);
        sdk.rewardedReady = true;
        engine::SceneManager::LoadScene("scenes/UI.yaml");
        auto* pacing = W().CreateObject("Ads").AddComponent<ADEventManager>();
        // The pacing reports into the same result asset that the screens listen to; this is how an
        // ad's outcome gets back to the screen that asked.
        pacing->adResultVariable = &Asset<ADResultVariable>("game/ads/ad-result.yaml");
        hw.Step(2);
        NextStageLoaded();  // the loading screen goes
        // The callback below holds a handle and not the pointer, so a request raised after the
        // manager is destroyed does nothing.
        engine::Ref<ADEventManager> ads(pacing);
        // Carries a screen's request for a rewarded ad to the pacing. Without it a tap on Multiply
        // or Triple would lead to no ad.
        subs += Asset<ADEventVariable>("game/ads/rewarded-request.yaml")
                    .OnValueChanged.SubscribeScoped([ads](AdKey* key) {
                        if (ADEventManager* m = ads.Get()) m->ExecuteRV(key);
                    });
        subs += showMenu.OnValueChanged.SubscribeScoped([this](auto) { ++menus; });
        subs += levelStart.OnValueChanged.SubscribeScoped([this](auto) { ++levelStarts; });
        // The screens are hidden until their event comes, so the search has to include inactive
        // objects.
        victory = W().FindObjectOfType<VictoryScreen>(true);
        vaultScreen = W().FindObjectOfType<VaultScreen>(true);
        gameOver = W().FindObjectOfType<GameOverScreen>(true);
        companion = W().FindObjectOfType<CompanionScreen>(true);
    }
    ~RunEndScreensTest() override {
        // The subscriptions go first, so callbacks that use this fixture cannot run while the
        // scene is torn down.
        subs.Clear();
        UnloadAll();
        // The screens stop the game by setting the time scale to 0, which is global and would
        // freeze the next test.
        engine::Time::SetTimeScale(1);
        engine::Debug::SetEnabled(true);
    }
    // Frames of 0.05 s until `seconds` of real time have passed.
    void Real(double seconds) {
        // Repeated addition of 0.05 is inexact and could end just below the target, which would
        // add a frame. The tolerance prevents that: 0.25 s is 5 frames and 1.1 s is 22.
        for (double t = 0; t < seconds - 1e-9; t += 0.05) hw.StepDelta(0.05);
    }
    static std::string TextOf(const UIVisualElement* screen, const char* path) {
        engine::Transform* t = screen->GetTransform().Find(path);
        auto* text = t ? t->GetObject().GetComponent<engine::Text>() : nullptr;
        // A missing object or text gives a value that matches no expected label, so the check
        // fails with a readable message and not a crash.
        return text ? text->text : "<none>";
    }
    // The actor is left empty because the tests need the event itself, not who died.
    void Win() { Asset<ActorVariable>("game/variables/boss-died.yaml").SetValue({}); }
    void Lose() { Asset<ActorVariable>("game/variables/player-died.yaml").SetValue({}); }
    void NextStageLoaded() { Asset<VoidVariable>("game/variables/load-end.yaml").Raise(); }

    flow_test::FakeServices sdk;
    engine::TweenSystem tweens;
    engine::Presentation presentation;
    // These references are bound before the constructor's body runs, so the variables are loaded
    // before the scene that uses them.
    IntVariable& wallet = Asset<IntVariable>("game/variables/wallet.yaml");
    IntVariable& vault = Asset<IntVariable>("game/variables/cash-vault.yaml");
    VoidVariable& showMenu = Asset<VoidVariable>("game/variables/show-menu.yaml");
    VoidVariable& levelStart = Asset<VoidVariable>("game/variables/level-start.yaml");
    rt::SubscriptionBag subs;
    int menus = 0, levelStarts = 0;
    VictoryScreen* victory = nullptr;
    VaultScreen* vaultScreen = nullptr;
    GameOverScreen* gameOver = nullptr;
    CompanionScreen* companion = nullptr;
};

TEST_F(RunEndScreensTest, TheMultiplierLockedAtThePressIsWhatTheAdPays) {
    ASSERT_TRUE(victory && vaultScreen && gameOver && companion);
    EXPECT_FALSE(victory->IsVisible());
    Win();
    ASSERT_TRUE(victory->IsVisible());
    EXPECT_FALSE(vaultScreen->IsVisible());  // an empty vault stays shut
    EXPECT_EQ(TextOf(victory, "Reward/Amount"), "$400");
    // 0.25 s into the eased swing the arrow stands at -60 + 120 x 0.203 =
    // -35.6 degrees (a linear swing would be at -30): the x3 sector.
    Real(0.25);
    EXPECT_NEAR(victory->CurrentAngle, -35.6f, 1.5f);
    ASSERT_TRUE(Tap(victory, "Multiply"));
    hw.Step();  // the pacing finds the ad ready
    // The x3 is fixed at the press and shown at once as 3 x 400 = 1200, before the ad has ended.
    EXPECT_EQ(victory->selectedMultiplier, 3);
    EXPECT_EQ(TextOf(victory, "Multiply/Amount"), "$1200");
    ASSERT_EQ(sdk.rewardedShown, (std::vector<std::string>{"victory_multiplier"}));
    // The arrow moves on into x5 before the ad ends.
    Real(0.3);
    EXPECT_EQ(victory->GetMultiplierFromAngle(), 5);
    // By now the arrow points at x5. Paying by the arrow would give 2000, so 1200 proves that the
    // locked value counts.
    sdk.videoSuccess.Raise();
    EXPECT_EQ(wallet.Value(), 1200);
    EXPECT_EQ(TextOf(victory, "Wallet"), "Wallet $1200");
    const float stopped = victory->CurrentAngle;
    // The screen stays up for about a second after the payment: it is still there at 0.9 s and
    // gone at 1.1 s, when the menu is requested once.
    Real(0.9);
    EXPECT_TRUE(victory->IsVisible());
    EXPECT_EQ(victory->CurrentAngle, stopped);  // the swing stopped with the payment
    EXPECT_EQ(menus, 0);
    Real(0.2);
    EXPECT_FALSE(victory->IsVisible());
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
    EXPECT_EQ(RunCounters::Current().stagesWon, 1);
    // A late second success pays nothing more.
    sdk.videoSuccess.Raise();
    EXPECT_EQ(wallet.Value(), 1200);

    // The next victory swings again from the start and pays again.
    NextStageLoaded();
    Win();
    ASSERT_TRUE(victory->IsVisible());
    // Half-way through the swing an eased and a linear arrow agree: -60 + 120 x 0.5 = 0 degrees.
    // That is the x5 sector, worth 5 x 400 = 2000 on top of the 1200 already in the wallet.
    Real(0.5);
    EXPECT_NEAR(victory->CurrentAngle, 0.0f, 1.5f);
    ASSERT_TRUE(Tap(victory, "Multiply"));
    hw.Step();
    sdk.videoSuccess.Raise();
    EXPECT_EQ(wallet.Value(), 1200 + 2000);
    Real(1.1);
    EXPECT_EQ(menus, 2);
}

// Four ways to end a victory without a paid multiplier, each worth the base 400 and one trip to
// the menu.
TEST_F(RunEndScreensTest, WithoutAPaidAdTheBaseRewardIsPaidOnceAndTheMenuFollows) {
    enum Way { AdFailed, AdSkipped, NoThanks, NoThanksWhileTheAdIsPending };
    for (Way way : {AdFailed, AdSkipped, NoThanks, NoThanksWhileTheAdIsPending}) {
        SCOPED_TRACE(way);
        wallet.SetValue(0);
        menus = 0;
        // Starts a new run in each round; without it the outcome of the round before would still
        // stand and Win would open nothing.
        NextStageLoaded();
        Win();
        ASSERT_TRUE(victory->IsVisible());
        Real(0.25);
        // Three of the four ways ask for the ad first. They differ in what comes next: a failure,
        // a cancel, or a refusal while the ad is still open.
        if (way != NoThanks) {
            ASSERT_TRUE(Tap(victory, "Multiply"));
            hw.Step();
        }
        if (way == AdFailed) sdk.videoFail.Raise();
        if (way == AdSkipped) sdk.videoCancel.Raise();
        if (way == NoThanks || way == NoThanksWhileTheAdIsPending)
            ASSERT_TRUE(Tap(victory, "No Thanks"));
        EXPECT_EQ(wallet.Value(), 400);
        // The refusal has already paid, so the ad's later success must not add its multiple: the
        // wallet stays at 400.
        if (way == NoThanksWhileTheAdIsPending) sdk.videoSuccess.Raise();  // too late
        EXPECT_EQ(wallet.Value(), 400);
        Real(1.1);
        EXPECT_FALSE(victory->IsVisible());
        EXPECT_EQ(menus, 1);
    }
}

// The first outcome holds until the next stage has loaded. Later wins or losses neither open a
// screen nor change the counters, and loading re-arms both directions.
TEST_F(RunEndScreensTest, OnlyTheFirstOutcomeOfARunOpensItsScreen) {
    Win();
    Lose();  // the car still burning as the game eases to a stop
    EXPECT_TRUE(victory->IsVisible());
    EXPECT_FALSE(gameOver->IsVisible());
    Win();
    EXPECT_EQ(RunCounters::Current().stagesWon, 1);
    // Closed by hand, so that the check further down can tell whether the second Win opened it
    // again.
    victory->SetVisible(false);

    NextStageLoaded();
    Lose();
    Win();
    EXPECT_TRUE(gameOver->IsVisible());
    EXPECT_FALSE(victory->IsVisible());
    EXPECT_EQ(RunCounters::Current().stagesWon, 1);
    EXPECT_EQ(RunCounters::Current().stagesLost, 1);
}

TEST_F(RunEndScreensTest, GameOverRetriesTheSameStageOrGoesToTheMenu) {
    auto& selected = Asset<StageDataVariable>("game/variables/selected-stage.yaml");
    StageData* stage = selected.Value();
    ASSERT_TRUE(stage);
    Lose();
    ASSERT_TRUE(gameOver->IsVisible());
    // The game eases to a stop in real time, so the wait must not depend on the time scale, which
    // is on its way to 0.
    Real(1.0);
    EXPECT_EQ(engine::Time::TimeScale(), 0.0f);  // the game waits for the player
    ASSERT_TRUE(Tap(gameOver, "Retry"));
    EXPECT_FALSE(gameOver->IsVisible());
    // Retry raises the level start and leaves the menu alone; the Menu button below does the
    // reverse. The counts stay at 1 each.
    EXPECT_EQ(levelStarts, 1);
    EXPECT_EQ(menus, 0);
    EXPECT_EQ(selected.Value(), stage);
    EXPECT_EQ(engine::Time::TimeScale(), 1.0f);  // running before the stage loads

    NextStageLoaded();
    Lose();
    // Tapped without waiting for the game to stop, so the button has to work during the slowdown
    // too.
    ASSERT_TRUE(Tap(gameOver, "Menu"));
    EXPECT_FALSE(gameOver->IsVisible());
    EXPECT_EQ(levelStarts, 1);
    EXPECT_EQ(menus, 1);
}

TEST_F(RunEndScreensTest, TheVaultPaysOnceAsItOpensAndTheAdTopsItUpToThreeTimes) {
    vault.SetValue(50);
    Lose();
    ASSERT_TRUE(gameOver->IsVisible());
    ASSERT_TRUE(vaultScreen->IsVisible());  // over the game-over screen
    // The 50 moves to the wallet as the screen opens, before any button is pressed, and the vault
    // is emptied in the same go.
    EXPECT_EQ(wallet.Value(), 50);
    EXPECT_EQ(vault.Value(), 0);
    EXPECT_EQ(TextOf(vaultScreen, "Triple/Amount"), "$150");
    ASSERT_TRUE(Tap(vaultScreen, "Triple"));
    hw.Step();
    ASSERT_EQ(sdk.rewardedShown, (std::vector<std::string>{"vault_multiplier"}));
    sdk.videoSuccess.Raise();
    // The ad raises the total to three times the vault, 3 x 50 = 150. As 50 was paid on opening,
    // it adds 100; adding the full 150 would give 200.
    EXPECT_EQ(wallet.Value(), 150);
    EXPECT_FALSE(vaultScreen->IsVisible());
    // Shown again with the vault emptied: nothing more is paid.
    vaultScreen->SetVisible(true);
    EXPECT_EQ(wallet.Value(), 150);
    // A direct award has nothing left to multiply, so even a factor of 3 pays 0.
    vaultScreen->AwardMoney(3);
    EXPECT_EQ(wallet.Value(), 150);
    ASSERT_TRUE(Tap(vaultScreen, "Collect"));
    EXPECT_FALSE(vaultScreen->IsVisible());
    // A run that ends with the vault empty opens no vault at all.
    NextStageLoaded();
    // No button was pressed on the game-over screen, so it is still open from the loss and is
    // closed here.
    gameOver->SetVisible(false);
    Win();
    EXPECT_FALSE(vaultScreen->IsVisible());
}

TEST_F(RunEndScreensTest, TheCompanionPopUpShowsWhoJoinedAndTheBoonItBrings) {
    auto& drone = Asset<CompanionData>("game/companions/drone.yaml");
    Asset<CompanionVariable>("game/variables/companion-popup.yaml").SetValue(&drone);
    ASSERT_TRUE(companion->IsVisible());
    // Compared with the asset's own text, so a change of wording in the data does not break the
    // test.
    EXPECT_EQ(TextOf(companion, "Card/Name"), drone.CompanionName());
    EXPECT_EQ(TextOf(companion, "Card/Description"), drone.Description());
    auto* icon =
        companion->GetTransform().Find("Card/Icon")->GetObject().GetComponent<engine::Image>();
    auto* boon =
        companion->GetTransform().Find("Card/Boon")->GetObject().GetComponent<engine::Image>();
    // Two null sprites would compare equal and prove nothing, and the boon is read through below,
    // so both are required first.
    ASSERT_TRUE(drone.PopUpIcon() && drone.AppliedBoon());
    EXPECT_EQ(icon->Sprite(), drone.PopUpIcon());
    EXPECT_EQ(boon->Sprite(), drone.AppliedBoon()->Icon());
    // The pop-up also stops the game within a second, and Continue must set it running again.
    Real(1.0);
    EXPECT_EQ(engine::Time::TimeScale(), 0.0f);
    ASSERT_TRUE(Tap(companion, "Continue"));
    EXPECT_FALSE(companion->IsVisible());
    EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
}

TEST(VictoryDialDataTest, LoadingRefusesADialThatLeavesAnAngleWithoutAMultiplier) {
    EnsureTypes();
    auto& shipped = engine::Assets::Load<VictoryDialData>("game/screens/victory-dial.yaml");
    // The shipped dial is checked first, by the same rule that the made-up dials below are loaded
    // under.
    EXPECT_TRUE(BetweenRuns::VictoryDial::CoversRange(shipped.Intervals(), shipped.angleRange));
    // Each interval gives its upper bound, its lower bound and its multiplier, and neither bound
    // belongs to it. This is why the accepted dial overlaps, with 41 to 14 reaching into 61 to 39,
    // and why it runs from 61 to -1 to include both 60 and 0.
    struct Case {
        const char* name;
        float range;
        std::vector<VictoryDialData::AngleIntervalMultiplier> intervals;
        const char* reason;  // null: accepted
    } cases[] = {
        {"overlapping", 60, {{{61, 39}, 2}, {{41, 14}, 3}, {{16, -1}, 5}}, nullptr},
        // Strict bounds: 15 and 40 match nothing.
        {"touching bounds",
         60,
         {{{61, 40}, 2}, {{40, 15}, 3}, {{15, -1}, 5}},
         "without a multiplier"},
        {"zero left out", 60, {{{61, 0}, 2}}, "without a multiplier"},
        {"range end left out", 60, {{{60, -1}, 2}}, "without a multiplier"},
        {"no intervals", 60, {}, "without a multiplier"},
        {"multiplier 0", 60, {{{61, -1}, 0}}, "at least 1"},
        {"no range", 0, {{{61, -1}, 2}}, "angleRange"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VictoryDialData dial;
        dial.angleRange = c.range;
        dial.angleIntervals = c.intervals;
        if (!c.reason) {
            EXPECT_NO_THROW(dial.OnLoaded());
            continue;
        }
        // The exception is caught by hand because its text matters: a dial refused for a different
        // reason than the row names must fail too.
        try {
            dial.OnLoaded();
            // Reached when OnLoaded did not throw, so the dial was wrongly let through.
            ADD_FAILURE() << "accepted";
        } catch (const engine::AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

// The shipped boot scene on a first launch, the SDK faked.
class RunEndBootTest : public GameTest {
protected:
    // Preferences are closed before the boot and again after the unload, so that no open store is
    // carried in from another test or on to the next.
    RunEndBootTest() : tweens(W()), presentation(W()) {
        engine::Prefs::Close();
        engine::Debug::SetEnabled(false);
        RunCounters::Reset();
    }
    ~RunEndBootTest() override {
        UnloadAll();
        engine::Time::SetTimeScale(1);
        engine::Debug::SetEnabled(true);
        engine::Prefs::Close();
    }
    flow_test::FakeServices sdk;
    engine::TweenSystem tweens;
    engine::Presentation presentation;
};

TEST_F(RunEndBootTest, RetryAfterADeathPlaysTheSameStageAfreshWithoutTheLastRunsEnemies) {
    engine::SceneManager::LoadScene("scenes/boot.yaml");
    // The boot scene has to reach the first stage by itself; the loading screen is waited for
    // separately because it is still up when the stage becomes active.
    ASSERT_TRUE(StepUntil([&] { return W().ActiveScene().Name() == "Stage-01"; }, 200));
    auto* loading = W().FindObjectOfType<LoadingScreen>(true);
    ASSERT_TRUE(loading);
    ASSERT_TRUE(StepUntil([&] { return !loading->IsVisible(); }, 100));
    auto* selection = W().FindObjectOfType<ActorBoonSelectionScreen>(true);
    auto* gameOver = W().FindObjectOfType<GameOverScreen>(true);
    ASSERT_TRUE(selection && gameOver);
    // Nobody steers: the car is run down and the driver dies on foot; the
    // level-up screens are closed unanswered.
    // A handle, not the address: the new car may be made where the old one was.
    engine::Ref<ActorCar2D> firstCar(W().FindObjectOfType<ActorCar2D>());
    ASSERT_TRUE(firstCar);
    ASSERT_TRUE(StepUntil(
        [&] {
            // Checked at each step, since a level-up screen may open at any point of the run.
            if (selection->IsVisible()) selection->SetVisible(false);
            return gameOver->IsVisible();
        },
        40 * 120));
    // There must be enemies on the field at the death, or the later check that none of them
    // carried over would pass without meaning.
    EXPECT_GE(W().FindObjectsOfType<EnemyBehaviour>().size(), 5u);
    hw.StepSeconds(1.0);
    EXPECT_EQ(engine::Time::TimeScale(), 0.0f);
    const StageData* stage = Asset<StageDataVariable>("game/variables/selected-stage.yaml").Value();
    ASSERT_TRUE(Tap(gameOver, "Retry"));
    // Waits for the loading screen to appear before waiting for it to go. It is hidden at the
    // moment of the tap, so the second wait alone would end at once, with the old stage still
    // loaded.
    ASSERT_TRUE(StepUntil([&] { return loading->IsVisible(); }, 20));
    ASSERT_TRUE(StepUntil([&] { return !loading->IsVisible(); }, 200));
    EXPECT_EQ(Asset<StageDataVariable>("game/variables/selected-stage.yaml").Value(), stage);
    EXPECT_EQ(W().ActiveScene().Name(), "Stage-01");
    ActorCar2D* car = W().FindObjectOfType<ActorCar2D>();
    ASSERT_TRUE(car);
    // The first car must be destroyed, not merely joined by a second one.
    EXPECT_FALSE(firstCar.IsAlive());
    // Whatever is on the field now came for the new car.
    for (EnemyBehaviour* e : W().FindObjectsOfType<EnemyBehaviour>())
        EXPECT_EQ(e->Target(), &car->GetTransform()) << e->GetObject().Name();
    // One start for each try and a single failure between them: the retry counts as a new start,
    // and the death is reported once.
    EXPECT_EQ(sdk.EventNames(),
              (std::vector<std::string>{"level_start", "level_failed", "level_start"}));
    EXPECT_FALSE(gameOver->IsVisible());
    EXPECT_EQ(RunCounters::Current().stagesLost, 1);
}

}  // namespace
}  // namespace game_test
