// Stage 1's HUD as a player reads it: the texts and bars show what the run
// holds, and the boss arrives with a warning and a bar that follows its health.

#include <string>

#include "GameTestSupport.h"
#include "engine/assets/Scenes.h"
#include "game/Flow/StageLoading.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/Actor2D.h"
#include "game/Enemy.h"
#include "game/ObjectPool.h"
#include "game/UI/HudWidgets.h"
#include "game/View/HitFeedback.h"
#include "toolkit/Actors/ActorStatProvider.h"
#include "toolkit/Actors/Damageable.h"

namespace game_test {
namespace {

class StageHudTest : public GameTest {
protected:
    StageHudTest() : tweens(W()) {
        engine::Debug::SetEnabled(false);
        LoadStageAlone("scenes/stage-01.yaml");
    }
    ~StageHudTest() override { engine::Debug::SetEnabled(true); }
    std::string TextOf(const std::string& name) {
        for (engine::Text* t : W().FindObjectsOfType<engine::Text>(true))
            if (t->GetObject().Name() == name) return t->GetText();
        ADD_FAILURE() << "no text " << name;
        return {};
    }
    engine::Object* Find(const std::string& name) {
        for (engine::Object* o : W().LiveObjects())
            if (o->Name() == name) return o;
        return nullptr;
    }
    engine::TweenSystem tweens;
};

TEST_F(StageHudTest, TextsAndBarsShowTheRun) {
    auto* car = W().FindObjectOfType<ActorCar2D>();
    ASSERT_TRUE(car);
    for (int f = 0; f < 40 * 30; ++f) {
        float a = float(f) * 0.01f;
        car->SetMovementInput({std::cos(a), std::sin(a)});
        hw.Step();
    }
    EXPECT_EQ(TextOf("Timer"), "00:30");
    int level = car->StatProvider()->Level();
    ASSERT_GT(level, 1);
    EXPECT_EQ(TextOf("Level"), "Lv " + std::to_string(level));
    ASSERT_GT(StageCounters::Current().killed, 0);
    EXPECT_EQ(TextOf("Kills"), std::to_string(StageCounters::Current().killed));

    // The health bar follows the car's health; at zero it is hidden.
    auto* health = car->Damageable();
    health->SetHealth(health->MaxHealth() / 2);
    hw.StepSeconds(0.3);
    engine::Slider* bar = nullptr;
    for (engine::Slider* s : W().FindObjectsOfType<engine::Slider>(true))
        if (s->GetObject().Name() == "Health Bar") bar = s;
    ASSERT_TRUE(bar);
    EXPECT_NEAR(bar->Value(), 100.0f * float(health->Health()) / float(health->MaxHealth()), 0.01);
    engine::Object* background = &bar->GetTransform().GetChild(0)->GetObject();
    EXPECT_TRUE(background->ActiveSelf());
}

TEST_F(StageHudTest, TheBossComesWithAWarningAndAHealthBar) {
    auto* pool = W().FindObjectOfType<ObjectPool>(true);
    ASSERT_TRUE(StepUntil([&] { return pool->IsCreated(); }));
    hw.Step(2);
    engine::Object* warning = Find("Boss Warning");
    engine::Object* barObject = Find("Boss Bar");
    ASSERT_TRUE(warning && barObject);
    // Filling the pool switched every boss copy on and off: no warning.
    EXPECT_FALSE(warning->ActiveSelf());
    EXPECT_FALSE(barObject->ActiveSelf());

    auto* boss = pool->Pull<Actor2D>("Boss", {6, 6, 0}, glm::quat(1, 0, 0, 0), nullptr);
    ASSERT_TRUE(boss);
    boss->GetObject().SetActive(true);  // as a spawner hands it out
    hw.Step(2);
    EXPECT_TRUE(warning->ActiveSelf());
    EXPECT_TRUE(barObject->ActiveSelf());
    auto* d = boss->Damageable();
    d->SetHealth(d->MaxHealth() / 4);
    hw.Step();
    engine::Image* fill = nullptr;
    for (engine::Image* i : W().FindObjectsOfType<engine::Image>(true))
        if (i->GetObject().Name() == "Fill" &&
            i->GetTransform().Parent() == &barObject->GetTransform())
            fill = i;
    ASSERT_TRUE(fill);
    EXPECT_FLOAT_EQ(fill->FillAmount(), float(d->MaxHealth() / 4) / float(d->MaxHealth()));
    hw.StepSeconds(3.2);  // the warning ends on its own; the bar stays while the boss lives
    EXPECT_FALSE(warning->ActiveSelf());
    EXPECT_TRUE(barObject->ActiveSelf());
    d->Kill();
    hw.Step();
    EXPECT_FALSE(barObject->ActiveSelf());
}

}  // namespace
}  // namespace game_test
