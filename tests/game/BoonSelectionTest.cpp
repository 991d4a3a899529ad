/*
 * Plays the boon card screen of the shipped UI scene from offer to close. An offer goes in as a
 * raised BoonsRequestFulfilled event, a pick comes in as a simulated tap or an ad result, and time
 * moves in small frames so that the delayed close can be observed. The results are read from the
 * holder's registry, the cards, the icon rows, the time scale and a count of interstitial
 * requests. The scene has to be loaded and stepped once before the screen is used, which the
 * fixture's constructor does.
 */
#include <memory>
#include <string>
#include <vector>

#include "GameTestSupport.h"
#include "engine/assets/Scenes.h"
#include "engine/core/Time.h"
#include "engine/render/Sprite.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Presentation.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Text.h"
#include "game/Boons/BoonHolder.h"
#include "game/UI/BoonSelection.h"

namespace game_test {
namespace {

// The reference is to the loaded asset itself, so tests can compare its address with the boon a
// card or the holder reports.
ActorBoonDefinition& ShippedBoon(const std::string& name) {
    return engine::Assets::Load<ActorBoonDefinition>("game/boons/" + name + ".yaml");
}

// The shipped interface scene, laid out and hit-tested headless, and a
// holder to take the boons.
class BoonSelectionTest : public GameTest {
protected:
    BoonSelectionTest() : tweens(W()), presentation(W()) {
        // Debug output stays off while the scene loads and the tests run; the full-row test turns
        // it on again because it reads the log.
        engine::Debug::SetEnabled(false);
        engine::SceneManager::LoadScene("UI", engine::LoadSceneMode::Additive);
        hw.Step();  // the UI manager initialises the screens
        screen = W().FindObjectOfType<ActorBoonSelectionScreen>(true);
        // No game manager here to end the loading.
        if (auto* loading = W().FindObjectOfType<LoadingScreen>()) loading->SetVisible(false);
        holder = W().CreateObject("Car").AddComponent<BoonHolder>();
        auto& requests =
            engine::Assets::Load<ADEventVariable>("game/ads/interstitial-request.yaml");
        // The callback captures the fixture, so the subscription is kept in a member that the
        // destructor can drop early.
        requestSub = requests.OnValueChanged.SubscribeScoped([this](AdKey*) { ++interstitialRequests; });
        // Zeroed after subscribing, so that whatever the subscription itself delivers is not taken
        // for a request made by the screen.
        interstitialRequests = 0;
    }
    ~BoonSelectionTest() override {
        // Dropped before the unload, so that nothing raised while the scenes go can reach a
        // fixture that is being torn down.
        requestSub.Reset();
        UnloadAll();
        engine::Debug::SetEnabled(true);
    }

    // Raises the fulfilled request directly, so a test chooses the cards and their order instead
    // of depending on a random draw.
    void Offer(std::vector<BoonSystem::BoonDefinition*> boons) {
        BoonSystem::BoonEvents::Of(W()).BoonsRequestFulfilled.Raise({std::move(boons), holder});
    }
    // Moves the world on in frames of 0.05 s. The 1e-9 of slack stops rounding in the running sum
    // from adding a frame: Real(0.1) is two frames and Real(0.45) is nine.
    void Real(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 0.05) hw.StepDelta(0.05);
    }
    // An index the scene has no card for throws from at() instead of reading past the end.
    BoonUpgradeButton& Card(size_t i) { return *screen->boonButtons.at(i).Get(); }
    // A press and release at the middle of the element, as a finger.
    void Tap(const engine::Object& o) {
        glm::vec3 c[4];
        o.GetComponent<engine::RectTransform>()->GetWorldCorners(c);
        // The midpoint of two opposite corners is the centre of the element, wherever its pivot
        // lies.
        glm::vec2 at = engine::RectTransformUtility::WorldToScreenPoint(nullptr, (c[0] + c[2]) * 0.5f);
        // Both phases use the same pointer id and point with no frame between them, so the click
        // is complete when Tap returns and tests can check the holder at once.
        engine::EventSystem::Current()->ProcessPointer({-1, engine::PointerPhase::Down, at});
        engine::EventSystem::Current()->ProcessPointer({-1, engine::PointerPhase::Up, at});
    }
    engine::Sprite* Slot(const engine::Ref<ImageSlotsLayoutController>& row, int i) {
        return row->slotImages.at(size_t(i))->Sprite();
    }

    // Members are destroyed after the destructor's body, so the tween system and the presentation
    // are still there while UnloadAll takes the scenes down.
    engine::TweenSystem tweens;
    engine::Presentation presentation;
    ActorBoonSelectionScreen* screen = nullptr;
    BoonHolder* holder = nullptr;
    rt::ScopedSubscription requestSub;
    int interstitialRequests = 0;
};

TEST_F(BoonSelectionTest, APickOnACardTakesTheBoonAndClosesHalfASecondLaterWhilePaused) {
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->IsVisible());
    auto& coconut = ShippedBoon("weapon-coconut");
    Offer({&coconut, &ShippedBoon("passive-magnet"), &ShippedBoon("weapon-machete")});
    EXPECT_TRUE(screen->IsVisible());
    Real(1.0);
    EXPECT_EQ(engine::Time::TimeScale(), 0.0f);  // the game waits for the player
    EXPECT_EQ(Card(0).displayName->GetText(), "Coconut Ring");
    EXPECT_EQ(Card(0).boonIcon->Sprite(), coconut.Icon());
    EXPECT_EQ(Card(1).background->Sprite(), Card(1).passiveBGSprite);
    Tap(Card(0).GetObject());
    // Checked without a step in between: the boon is taken within the tap, and only the closing
    // waits.
    EXPECT_EQ(holder->GetBoonStackCount(&coconut), 1);
    EXPECT_TRUE(Card(0).Selected());
    EXPECT_TRUE(Card(0).checkMark->ActiveSelf());
    // All three cards lock, not just the chosen one, and the button below goes too, so no second
    // way to a boon stays open during the delay.
    for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(Card(i).Button()->Interactable()) << i;
    EXPECT_FALSE(screen->rvButton->ActiveSelf());
    EXPECT_EQ(Slot(screen->weaponsLayout, 0), coconut.Icon());
    // A second tap on another card takes nothing more.
    Tap(Card(1).GetObject());
    EXPECT_EQ(holder->BoonRegistry().size(), 1u);
    // Nine frames after the tap the screen must still be up; the two frames that follow bring the
    // total to 0.55 s, past the half second.
    Real(0.45);
    EXPECT_TRUE(screen->IsVisible());
    Real(0.1);
    EXPECT_FALSE(screen->IsVisible());
    EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
    EXPECT_EQ(interstitialRequests, 1);
}

// Two offered boons fill two cards and leave the third inactive, so taking all must add two boons
// and not touch the leftover card.
TEST_F(BoonSelectionTest, TakeAllAfterTheAdTakesEveryShownCardAndClosesOnce) {
    Offer({&ShippedBoon("weapon-coconut"), &ShippedBoon("passive-magnet")});
    EXPECT_TRUE(Card(0).GetObject().ActiveSelf());
    EXPECT_TRUE(Card(1).GetObject().ActiveSelf());
    EXPECT_FALSE(Card(2).GetObject().ActiveSelf());
    // The rewarded ad's success reaches the screen through the result listener.
    auto& results = engine::Assets::Load<ADResultVariable>("game/ads/ad-result.yaml");
    auto& takeAll = engine::Assets::Load<AdKey>("game/ads/key-boon-take-all.yaml");
    auto& other = engine::Assets::Load<AdKey>("game/ads/key-victory-multiplier.yaml");
    // The listener hears the results of other ads as well, so a success under a different key must
    // give nothing.
    results.SetValue({&other, ADResult::AdResultType::Success});
    EXPECT_TRUE(holder->BoonRegistry().empty());
    results.SetValue({&takeAll, ADResult::AdResultType::Success});
    EXPECT_EQ(holder->BoonRegistry().size(), 2u);
    EXPECT_FALSE(Card(2).Selected());
    Real(0.6);
    EXPECT_FALSE(screen->IsVisible());
    // One result added two boons, yet the screen closes once and asks for one interstitial, not
    // one for each boon.
    EXPECT_EQ(interstitialRequests, 1);
}

// No offer is raised here: the rows follow what is added to the holder, not what is picked on the
// cards.
TEST_F(BoonSelectionTest, IconRowsFollowTheBoonsHeld) {
    auto& coconut = ShippedBoon("weapon-coconut");
    holder->AddBoon(&coconut);
    holder->AddBoon(&coconut);  // a further level: no new icon
    EXPECT_EQ(Slot(screen->weaponsLayout, 0), coconut.Icon());
    // Slot 1 being the first empty one shows that the second level of the same boon used no slot.
    EXPECT_EQ(screen->weaponsLayout->GetFirstEmptySlot(), 1);
    std::vector<ActorBoonDefinition*> passives;
    for (auto* name : {"passive-magnet", "passive-long-fuse", "passive-armour", "passive-power",
                       "passive-reinforced"}) {
        passives.push_back(&ShippedBoon(name));
        holder->AddBoon(passives.back());
    }
    // The first four passives fill the mods row in the order they were added, and the fifth moves
    // on to slot 0 of the extra row.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Slot(screen->modsLayout, i), passives[size_t(i)]->Icon());
    EXPECT_EQ(Slot(screen->extraPassivesLayout, 0), passives[4]->Icon());
    // A full row keeps its icons.
    engine::Debug::SetEnabled(true);
    engine::LogCapture log;
    // With the coconut ring these make five weapons, more than the row has slots for. The row then
    // reports -1 for no empty slot, and the first icon must not have been overwritten.
    for (auto* name : {"weapon-machete", "weapon-shock-field", "weapon-fire-tyres", "weapon-air-strike"})
        holder->AddBoon(&ShippedBoon(name));
    EXPECT_EQ(screen->weaponsLayout->GetFirstEmptySlot(), -1);
    EXPECT_EQ(Slot(screen->weaponsLayout, 0), coconut.Icon());
    EXPECT_TRUE(log.Contains("Cannot add additional icon slot. Slots Full."));
    screen->ClearAllLayouts();
    EXPECT_EQ(screen->weaponsLayout->GetFirstEmptySlot(), 0);
}

TEST_F(BoonSelectionTest, ACompanionsOwnBoonNeitherClosesTheScreenNorAddsAWeaponIcon) {
    auto& drone = engine::Assets::Load<CompanionData>("game/companions/drone.yaml");
    Offer({&ShippedBoon("weapon-coconut"), &ShippedBoon("passive-magnet")});
    // The screen hears of the companion before its boon reaches the holder; with that order it can
    // tell this boon from a pick.
    screen->OnCompanionAdded(&drone);
    holder->AddBoon(drone.AppliedBoon());
    // Longer than the closing delay, so a close started by mistake would show in the next check.
    Real(0.6);
    EXPECT_TRUE(screen->IsVisible());
    EXPECT_TRUE(Card(0).Button()->Interactable());
    EXPECT_EQ(screen->weaponsLayout->GetFirstEmptySlot(), 0);
    EXPECT_EQ(Slot(screen->companionLayoutController->companionIconController, 0),
              drone.BoonScreenIcon());
    // The next boon is the player's pick, handled as any.
    Tap(Card(0).GetObject());
    Real(0.6);
    EXPECT_FALSE(screen->IsVisible());
}

// The stage hands out its starting boons as the first offer opens.
TEST_F(BoonSelectionTest, ABoonAddedWithoutACardLeavesTheOfferOpen) {
    auto& gun = ShippedBoon("weapon-gun");
    Offer({&gun, &ShippedBoon("passive-magnet")});
    // The same gun lies on card 0, so a matching boon reaching the holder is not enough to count
    // as a pick and must not lock the cards.
    holder->AddBoon(&gun);
    Real(0.6);
    EXPECT_TRUE(screen->IsVisible());
    EXPECT_TRUE(Card(0).Button()->Interactable());
    EXPECT_EQ(Slot(screen->weaponsLayout, 0), gun.Icon());
}

TEST_F(BoonSelectionTest, TheCompanionFlagNeverLetsOneOfferGiveTwoBoons) {
    auto& drone = engine::Assets::Load<CompanionData>("game/companions/drone.yaml");
    Offer({&ShippedBoon("weapon-coconut"), &ShippedBoon("passive-magnet")});
    // The companion joins, but its boon never comes (refused at its limit).
    screen->OnCompanionAdded(&drone);
    hw.Step();
    Tap(Card(0).GetObject());
    // If the leftover flag swallowed the first pick, the cards would still be live and this tap
    // would give a second boon.
    Tap(Card(1).GetObject());
    EXPECT_EQ(holder->BoonRegistry().size(), 1u);
    Real(0.6);
    EXPECT_FALSE(screen->IsVisible());
}

TEST_F(BoonSelectionTest, AnOfferThatComesWhileCardsAreUpWaitsItsTurn) {
    auto& coconut = ShippedBoon("weapon-coconut");
    auto& magnet = ShippedBoon("passive-magnet");
    Offer({&coconut});
    Offer({&magnet});
    Offer({});  // empty: ignored
    // The first offer is on the cards, the second waits and the empty one adds nothing, which
    // leaves a queue of one.
    EXPECT_EQ(screen->QueuedOffers(), 1u);
    Real(0.1);
    EXPECT_EQ(Card(0).CurrentBoon(), &coconut);
    Tap(Card(0).GetObject());
    Real(0.6);
    ASSERT_TRUE(screen->IsVisible());
    EXPECT_EQ(Card(0).CurrentBoon(), &magnet);
    // The first pick locked this card, so showing the next offer has to unlock it again.
    EXPECT_TRUE(Card(0).Button()->Interactable());
    Tap(Card(0).GetObject());
    Real(0.6);
    EXPECT_FALSE(screen->IsVisible());
    EXPECT_EQ(holder->BoonRegistry().size(), 2u);
    // Each of the two picks asks for its own interstitial, even though the screen stayed up
    // between them.
    EXPECT_EQ(interstitialRequests, 2);
}

}  // namespace
}  // namespace game_test
