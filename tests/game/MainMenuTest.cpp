/*
 * Drives the main menu with simulated pointer input and stepped frames, first on a small menu
 * built from inline scene text, then in the shipped boot scene. A stored stage level decides which
 * cards are shown and which one is picked; the pick travels from the carousel to its listeners,
 * the selected-stage variable and the two texts. Prefs are written before the menu is switched on,
 * and stepping afterwards lets the delayed pick and the ease finish. Prefs, the debug log switch
 * and the time scale are global, so the code here resets them when it is done.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FlowTestSupport.h"
#include "GameTestSupport.h"
#include "engine/assets/Scenes.h"
#include "engine/core/Time.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Screen.h"
#include "engine/tween/Tween.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Presentation.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Text.h"
#include "game/Actor2D.h"
#include "game/EnemyWaves.h"
#include "game/Flow/GameManager.h"
#include "game/UI/MainMenu.h"
#include "game/View/Ground.h"

namespace game_test {
namespace {

// Averages two opposite corners, c[0] and c[2], to get the middle of the rectangle whatever its
// pivot: corners at (10, 20) and (50, 80) give (30, 50). The object must have a RectTransform,
// since the lookup is not checked.
glm::vec2 ScreenCentre(const engine::Object& o) {
    glm::vec3 c[4];
    o.GetComponent<engine::RectTransform>()->GetWorldCorners(c);
    return engine::RectTransformUtility::WorldToScreenPoint(nullptr, (c[0] + c[2]) * 0.5f);
}

// Down and up land on the same point with no move between them, so this is a click and not a drag.
// The current EventSystem is used unchecked, so a scene that holds one must be loaded first.
void Press(glm::vec2 at) {
    engine::EventSystem::Current()->ProcessPointer({-1, engine::PointerPhase::Down, at});
    engine::EventSystem::Current()->ProcessPointer({-1, engine::PointerPhase::Up, at});
}

// A finger down at `from` that starts a drag, slides `by` further in steps
// and lifts: what it holds moves by exactly `by`.
void Drag(glm::vec2 from, glm::vec2 by) {
    auto* events = engine::EventSystem::Current();
    events->ProcessPointer({-1, engine::PointerPhase::Down, from});
    // `by` must not be zero, because a zero vector has no direction to normalise. The 12 units
    // come on top of `by`: a drag of {400, 0} from x = 270 begins at 282 and lifts at 682.
    const glm::vec2 start = from + glm::normalize(by) * 12.0f;  // past the drag threshold
    // Eleven moves: i = 0 lands on `start` and begins the drag, i = 10 lands on start + by, so the
    // lift after the loop adds no movement of its own.
    for (int i = 0; i <= 10; ++i)
        events->ProcessPointer({-1, engine::PointerPhase::Move, start + by * (float(i) / 10)});
    events->ProcessPointer({-1, engine::PointerPhase::Up, start + by});
}

// Five stage cards, 400 units apart, in a carousel as wide as the screen: the
// track is the screen's width plus the 1600-unit scroll range, the row of
// cards sits in its middle, so scroll offset 400 * i centres card i.
constexpr const char* kMenuScene = R"(
name: Menu
objects:
  - name: EventSystem
    components: [{type: Engine.EventSystems.EventSystem}]
  - name: Canvas
    components:
      - {type: Engine.RectTransform}
      - {type: Engine.Canvas, uiScaleMode: ScaleWithScreenSize, referenceResolution: [540, 960], matchWidthOrHeight: 0.5}
    children:
      - name: Menu
        active: false
        components:
          - {type: Engine.RectTransform, anchorMin: [0, 0], anchorMax: [1, 1], sizeDelta: [0, 0]}
          - {type: MainMenuScreen, carousel: 3, stageNameText: 8, stageNumberText: 9}
        children:
          - name: Carousel
            components:
              - {type: Engine.RectTransform, anchorMin: [0, 0.5], anchorMax: [1, 0.5], sizeDelta: [0, 420]}
              - {type: Engine.UI.Image, color: "#FFFFFF00", raycastTarget: true}
              - {type: Engine.UI.ScrollRect, id: 2, content: 4, horizontal: true, vertical: false, movementType: Elastic, horizontalScrollbar: 6}
              - {type: CarouselSelection, id: 3, scrollRect: 2, scrollbar: 6, contentParent: 5}
            children:
              - name: Track
                components: [{type: Engine.RectTransform, id: 4, anchorMin: [0, 0], anchorMax: [1, 1], pivot: [0, 0.5], sizeDelta: [1600, 0]}]
                children:
                  - name: Items
                    components: [{type: Engine.RectTransform, id: 5, sizeDelta: [1600, 400]}]
                    children:
                      - {name: Card 1, components: [{type: Engine.RectTransform, anchorMin: [0, 0.5], anchorMax: [0, 0.5], anchoredPosition: [0, 0], sizeDelta: [360, 400]}]}
                      - {name: Card 2, components: [{type: Engine.RectTransform, anchorMin: [0, 0.5], anchorMax: [0, 0.5], anchoredPosition: [400, 0], sizeDelta: [360, 400]}]}
                      - {name: Card 3, components: [{type: Engine.RectTransform, anchorMin: [0, 0.5], anchorMax: [0, 0.5], anchoredPosition: [800, 0], sizeDelta: [360, 400]}]}
                      - {name: Card 4, components: [{type: Engine.RectTransform, anchorMin: [0, 0.5], anchorMax: [0, 0.5], anchoredPosition: [1200, 0], sizeDelta: [360, 400]}]}
                      - {name: Card 5, components: [{type: Engine.RectTransform, anchorMin: [0, 0.5], anchorMax: [0, 0.5], anchoredPosition: [1600, 0], sizeDelta: [360, 400]}]}
          - name: Scrollbar
            components:
              - {type: Engine.RectTransform, anchoredPosition: [0, -260], sizeDelta: [240, 8]}
              - {type: Engine.UI.Scrollbar, id: 6, handleRect: 7, size: 0.4}
            children:
              - name: Handle
                components: [{type: Engine.RectTransform, id: 7, anchorMin: [0, 0], anchorMax: [1, 1], sizeDelta: [0, 0]}]
          - name: Number
            components: [{type: Engine.RectTransform, anchoredPosition: [0, -300]}, {type: Engine.UI.Text, id: 9, raycastTarget: false}]
          - name: Name
            components: [{type: Engine.RectTransform, anchoredPosition: [0, -340]}, {type: Engine.UI.Text, id: 8, raycastTarget: false}]
)";

// The menu over five stages, opened with a stored level.
class MainMenuTest : public GameTest {
protected:
    // The menu object is inactive in the scene text, so it can be given its stages and variable
    // before it first wakes. `carousel` and `scroll` stay null until a test calls Open or Reopen.
    MainMenuTest() : tweens(W()), presentation(W()) {
        engine::Prefs::Close();  // a fresh store in memory
        engine::SceneManager::LoadSceneText(kMenuScene, "menu-test.yaml");
        // `true` includes inactive objects in the search; the menu is still switched off here.
        menu = W().FindObjectOfType<MainMenuScreen>(true);
        for (int i = 0; i < 5; ++i) {
            stages[i].stageName = "Stage Name " + std::to_string(i + 1);
            menu->stageDataList.push_back(&stages[i]);
        }
        menu->selectedStageVariable = &selected;
    }
    ~MainMenuTest() override {
        // The menu holds pointers to `stages` and `selected`, and these members are destroyed
        // before the base class destructor runs, so the scene has to go while they still exist.
        UnloadAll();
        engine::Prefs::Close();
    }

    // The level is stored first because it has to be there when the menu wakes. The listener can
    // be added afterwards, since the first pick comes about half a second later. A second call in
    // the same test would add a second listener and record each change twice.
    void Open(int storedLevel) {
        engine::Prefs::SetInt(PrefKeys::INT_STAGELEVEL, storedLevel);
        menu->GetObject().SetActive(true);
        carousel = menu->carousel.Get();
        scroll = carousel->scrollRect.Get();
        carousel->SelectionChanged.AddListener([this](int32_t i) { changes.push_back(i); });
    }
    // Closes the menu if open, opens it with `storedLevel` and waits for its pick.
    void Reopen(int storedLevel) {
        // Only the first use goes through Open, so the listener is added once. The menu is then
        // switched off and on in either case, and the one-second wait covers both the delay before
        // the pick and the ease.
        if (!carousel) Open(storedLevel);
        engine::Prefs::SetInt(PrefKeys::INT_STAGELEVEL, storedLevel);
        menu->GetObject().SetActive(false);
        menu->GetObject().SetActive(true);
        hw.StepSeconds(1.0);
    }
    // One flag per card, in carousel order. It reads the card's own switch, so a hidden parent
    // does not change the answer.
    std::vector<bool> Shown() const {
        std::vector<bool> out;
        for (const auto& item : carousel->items) out.push_back(item->ActiveSelf());
        return out;
    }
    // Negated because the track moves left, to negative x, as the carousel scrolls towards later
    // cards.
    float Offset() const { return -scroll->content->AnchoredPosition().x; }
    // At rest on card i of five the bar stands at 0.01 + 0.98 * i / 4, so the end cards rest at
    // 0.01 and 0.99, which is offset 16 and 1584 rather than 0 and 1600.
    float Bar() const { return carousel->scrollbar->Value(); }
    std::string TextOf(const engine::Ref<engine::Text>& t) const { return t->GetText(); }

    engine::TweenSystem tweens;
    engine::Presentation presentation;
    StageData stages[5];
    StageDataVariable selected;
    MainMenuScreen* menu = nullptr;
    CarouselSelection* carousel = nullptr;
    engine::ScrollRect* scroll = nullptr;
    std::vector<int32_t> changes;
};

TEST_F(MainMenuTest, AtLevelThreeOfFiveTheThirdStageIsSelectedHalfASecondAfterOpening) {
    Open(3);
    EXPECT_EQ(Shown(), (std::vector<bool>{true, true, true, false, false}));
    // The two waits bracket the half-second delay: nothing is picked at 0.45 s, and the pick is in
    // by 0.55 s. Indices count from zero, so level 3 gives index 2 but the text "Stage 3".
    hw.StepSeconds(0.45);
    EXPECT_TRUE(changes.empty());
    hw.StepSeconds(0.1);
    EXPECT_EQ(changes, (std::vector<int32_t>{2}));
    EXPECT_EQ(selected.Value(), &stages[2]);
    EXPECT_EQ(TextOf(menu->stageNumberText), "Stage 3");
    EXPECT_EQ(TextOf(menu->stageNameText), "Stage Name 3");
    // The carousel eases to the middle card and centres it.
    hw.StepSeconds(0.4);
    // 0.01 + 0.98 * 2 / 4 = 0.5, and half of the 1600-unit range is offset 800.
    EXPECT_FLOAT_EQ(Bar(), 0.5f);
    EXPECT_NEAR(Offset(), 800, 1);
    EXPECT_NEAR(ScreenCentre(*carousel->items[2]).x, engine::Screen::Width() / 2.0f, 1);
}

TEST_F(MainMenuTest, ADragEndingNearTheSecondCardSelectsItAndEasesThereOnRealTime) {
    Open(5);
    hw.StepSeconds(1.0);
    ASSERT_EQ(carousel->Selection(), 4);
    const float start = Offset();
    // From the last card (offset ~1584) to ~150 past the second (400).
    Drag(ScreenCentre(carousel->GetObject()), {start - 550, 0});
    // Offset 550 is 150 away from the second card at 400 and 250 from the third at 800, so index 1
    // wins. No frame is stepped after the drag, so the pick must happen on the lift itself; the
    // leading 4 in `changes` is the pick made on opening.
    ASSERT_NEAR(Offset(), 550, 5);
    EXPECT_EQ(changes, (std::vector<int32_t>{4, 1}));
    EXPECT_EQ(selected.Value(), &stages[1]);
    EXPECT_EQ(TextOf(menu->stageNumberText), "Stage 2");
    // The ease runs on real time: a paused game does not hold it.
    engine::Time::SetTimeScale(0);
    // The bar starts near 550 / 1600 = 0.34 and should end at 0.01 + 0.98 / 4 = 0.255, which is
    // offset 408.
    const float from = Bar(), to = 0.01f + 0.98f * 1.0f / 4.0f;
    hw.StepSeconds(0.175);
    EXPECT_LT(Bar(), from);
    EXPECT_GT(Bar(), to);
    // 0.375 s in all since the lift, by when the ease must have ended exactly on its target.
    hw.StepSeconds(0.2);
    EXPECT_FLOAT_EQ(Bar(), to);
    EXPECT_NEAR(Offset(), to * 1600, 1);
    // The time scale is global, so it is put back for the tests that follow.
    engine::Time::SetTimeScale(1);
}

TEST_F(MainMenuTest, ADragPastEitherEndSelectsNothingAndTheCarouselReturnsToTheSelection) {
    struct Case {
        int storedLevel;
        float drag;  // a finger that pulls the end card away from its end
    } cases[] = {{1, 400}, {5, -400}};
    // Level 1 rests at offset 16, so a pull of 400 to the right goes below 0; level 5 rests at
    // 1584, so the same pull to the left goes beyond 1600.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedLevel);
        Reopen(c.storedLevel);
        const int32_t before = carousel->Selection();
        // Drops the pick that Reopen caused, so an entry found later can only come from the drag
        // or the return.
        changes.clear();
        Drag(ScreenCentre(carousel->GetObject()), {c.drag, 0});
        const float pulled = scroll->NormalizedPosition().x;
        EXPECT_TRUE(pulled < 0 || pulled > 1) << pulled;
        EXPECT_TRUE(changes.empty());
        EXPECT_EQ(carousel->Selection(), before);
        hw.StepSeconds(0.5);
        EXPECT_TRUE(changes.empty());
        EXPECT_NEAR(Bar(), 0.01f + 0.98f * before / 4.0f, 1e-4f);
    }
}

TEST_F(MainMenuTest, StoredLevelsBeyondTheStagesStillOfferAStageToPlay) {
    struct Case {
        int storedLevel;
        std::vector<bool> shown;
        int32_t selected;
    } cases[] = {{0, {true, false, false, false, false}, 0},
                 {9, {true, true, true, true, true}, 4}};
    // The stored level is held within 1 to 5: 0 acts as level 1 and shows one card, 9 acts as
    // level 5 and shows them all. The last card shown is the one selected.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedLevel);
        Reopen(c.storedLevel);
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(carousel->Selection(), c.selected);
        EXPECT_EQ(selected.Value(), &stages[c.selected]);
        EXPECT_EQ(TextOf(menu->stageNumberText), "Stage " + std::to_string(c.selected + 1));
    }
}

// The shipped boot scene on a later launch, the SDK faked.
class MenuLaunchTest : public GameTest {
protected:
    MenuLaunchTest() : tweens(W()), presentation(W()) {
        engine::Prefs::Close();
        engine::Debug::SetEnabled(false);
    }
    // The log switch outlives the fixture, so it is turned on again here for other tests.
    ~MenuLaunchTest() override {
        UnloadAll();
        engine::Debug::SetEnabled(true);
        engine::Prefs::Close();
    }
    // Launches with the progress a player kept, and waits for the menu.
    MainMenuScreen& LaunchWithProgress(int storedLevel) {
        engine::Prefs::SetInt(PrefKeys::INT_FIRSTPLAY, 1);
        engine::Prefs::SetInt(PrefKeys::INT_STAGELEVEL, storedLevel);
        engine::SceneManager::LoadScene("scenes/boot.yaml");
        // Loaded once the loading screen has gone.
        MainMenuScreen* menu = nullptr;
        // The predicate also fills `menu` on each try. A hidden loading screen alone is not
        // enough: the menu must be active too.
        EXPECT_TRUE(StepUntil([&] {
            auto* loading = W().FindObjectOfType<LoadingScreen>(true);
            menu = W().FindObjectOfType<MainMenuScreen>();
            return loading && !loading->IsVisible() && menu;
        }, 600));
        // An ASSERT cannot be used in a function that returns a value, so a missing menu ends the
        // test with an exception instead of a null reference.
        if (!menu) throw std::runtime_error("no menu");
        hw.StepSeconds(1.0);
        return *menu;
    }
    flow_test::FakeServices sdk;
    engine::TweenSystem tweens;
    engine::Presentation presentation;
};

TEST_F(MenuLaunchTest, ALaterLaunchOpensTheMenuOverNoStageAndBackLeavesTheGame) {
    MainMenuScreen& menu = LaunchWithProgress(2);
    EXPECT_EQ(W().FindObjectOfType<ActorCar2D>(true), nullptr);
    EXPECT_TRUE(sdk.EventNames().empty());  // no level started
    auto* loading = W().FindObjectOfType<LoadingScreen>(true);
    ASSERT_TRUE(loading);
    EXPECT_FALSE(loading->IsVisible());
    // Level 2 selects index 1, the last unlocked card.
    EXPECT_EQ(menu.carousel->Selection(), 1);
    EXPECT_EQ(menu.stageNameText->GetText(), "Dust Flats");
    EXPECT_EQ(menu.stageNumberText->GetText(), "Stage 2");
    // Stage 3 is still locked: not in the carousel.
    ASSERT_EQ(menu.carousel->NumItems(), 3);
    EXPECT_FALSE(menu.carousel->items[2]->ActiveSelf());

    EXPECT_FALSE(hw.GetPlayer().QuitRequested());
    // The quit flag is checked on both sides of the press, which shows that the back press itself
    // raised it.
    EXPECT_TRUE(presentation.back.Press());
    EXPECT_TRUE(hw.GetPlayer().QuitRequested());
}

TEST_F(MenuLaunchTest, PlayStartsTheChosenStageWithItsOwnWavesAndGroundAndARunEndsBackInTheMenu) {
    MainMenuScreen& menu = LaunchWithProgress(3);
    CarouselSelection& carousel = *menu.carousel;
    ASSERT_EQ(carousel.Selection(), 2);
    // Swipe one card back to stage 2, then press play.
    glm::vec2 centre = ScreenCentre(carousel.GetObject());
    // Card 2 lies to the left of the centre, so the difference points right and the drag brings
    // that card exactly to the middle.
    Drag(centre, centre - ScreenCentre(*carousel.items[1]));
    hw.StepSeconds(0.5);
    ASSERT_EQ(carousel.Selection(), 1);
    auto* play = menu.GetObject().GetComponentInChildren<VoidVariableRaiser>();
    ASSERT_TRUE(play);
    Press(ScreenCentre(play->GetObject()));
    EXPECT_FALSE(menu.IsVisible());
    // The menu hides at once on the press, but the stage loads over later frames, so its scene has
    // to be waited for.
    ASSERT_TRUE(StepUntil([&] { return W().ActiveScene().Name() == "Stage-02"; }, 400));
    auto* spawner = W().FindObjectOfType<EnemySpawnManager>();
    ASSERT_TRUE(spawner && spawner->enemyWaveConfig);
    EXPECT_EQ(spawner->enemyWaveConfig->AssetPath(), "game/waves/stage-02.yaml");
    auto* ground = W().FindObjectOfType<GroundPattern>();
    ASSERT_TRUE(ground);
    EXPECT_FALSE(ground->lightTile == engine::Color(0.34f, 0.31f, 0.25f, 1));  // stage 1's
    // Exactly one event has been sent, and its first parameter carries the stage name.
    ASSERT_EQ(sdk.EventNames(), (std::vector<std::string>{"level_start"}));
    EXPECT_EQ(std::get<std::string>(sdk.events[0].second.at(0).second), "Dust Flats");

    // A victory or a defeat sends the player back to the menu.
    engine::Assets::Load<Gearkit::Variables::VoidVariable>("game/variables/show-menu.yaml").Raise();
    // `menu` is the reference taken at launch, so the same menu object has to survive the stage
    // and be shown again.
    ASSERT_TRUE(StepUntil([&] { return menu.IsVisible(); }, 10));
    // The stage goes later than the menu appears, hence the longer limit. Inactive objects are
    // searched too, so a car that is merely switched off would still count as left behind.
    ASSERT_TRUE(StepUntil([&] { return !W().FindObjectOfType<ActorCar2D>(true); }, 100));
    EXPECT_EQ(W().FindObjectOfType<EnemySpawnManager>(true), nullptr);
}

}  // namespace
}  // namespace game_test
