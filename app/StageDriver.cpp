#include "StageDriver.h"

#include <cmath>
#include <optional>

#include "engine/core/Time.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "game/Actor2D.h"
#include "game/Boons/BoonEvents.h"
#include "game/Boons/BoonHolder.h"
#include "game/Boons/PimBoonManager.h"
#include "game/Enemy.h"
#include "game/ObjectPool.h"
#include "game/Pickups/Pickups.h"
#include "game/Player/CarDestruction.h"
#include "game/RunCounters.h"
#include "game/UI/BoonSelection.h"
#include "game/UI/MainMenu.h"
#include "game/UI/MobileJoystick.h"
#include "engine/assets/Instantiate.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "toolkit/Actors/ActorStatProvider.h"
#include "toolkit/Actors/Damageable.h"

StageDriver::StageDriver(engine::World& world, bool steer, bool pick, bool touchControls)
    : world_(world), steer_(steer), pick_(pick), touchControls_(touchControls) {
    world_.AddSystem(this, -10);
}

StageDriver::~StageDriver() {
    world_.RemoveSystem(this);
    if (offersToken_) BoonSystem::BoonEvents::Of(world_).BoonsRequestFulfilled.Unsubscribe(offersToken_);
}

bool StageDriver::IsStage() const {
    return world_.FindObjectOfType<ObjectPool>(true) != nullptr ||
           world_.FindObjectOfType<ActorCar2D>(true) != nullptr;
}

void StageDriver::Subscribe() {
    subscribed_ = true;
    offersToken_ = BoonSystem::BoonEvents::Of(world_).BoonsRequestFulfilled.Subscribe(
        [this](const BoonSystem::EventBoonsRequestFulfilled& offer) {
            if (!offer.boons.empty()) ++offers_;
        });
}

namespace {

// The direction to the nearest pickup within `range` that is not already
// pulled (car parts only, when `partsOnly`); zero when there is none.
glm::vec2 TowardsNearestPickup(engine::World& world, glm::vec3 from, float range, bool partsOnly) {
    glm::vec2 best(0.0f);
    float bestDistance = range * range;
    for (Pickup* p : world.FindObjectsOfType<Pickup>()) {
        if (p->HasTarget() || (partsOnly && p->carPickupOnly)) continue;
        glm::vec3 d = p->GetTransform().Position() - from;
        float squared = d.x * d.x + d.y * d.y;
        if (squared < bestDistance) {
            bestDistance = squared;
            best = glm::vec2(d.x, d.y);
        }
    }
    float length = glm::length(best);
    return length > 1e-3f ? best / length : glm::vec2(0.0f);
}

}  // namespace

namespace {

// A press and a release at the middle of a button, through the event system,
// as a finger would.
// The middle of a UI object on the screen.
std::optional<glm::vec2> ScreenCentre(const engine::Object& target) {
    auto* rect = target.GetComponent<engine::RectTransform>();
    if (!rect) return std::nullopt;
    glm::vec3 corners[4];
    rect->GetWorldCorners(corners);
    return engine::RectTransformUtility::WorldToScreenPoint(nullptr,
                                                            (corners[0] + corners[2]) * 0.5f);
}

bool Click(const engine::Object& target) {
    engine::EventSystem* events = engine::EventSystem::Current();
    std::optional<glm::vec2> at = ScreenCentre(target);
    if (!events || !at) return false;
    events->ProcessPointer({-1, engine::PointerPhase::Down, *at});
    events->ProcessPointer({-1, engine::PointerPhase::Up, *at});
    return true;
}

// A press at `from` that starts a drag, a slide `by` further in steps, a
// release: what the finger holds moves by `by`.
void Drag(glm::vec2 from, glm::vec2 by) {
    engine::EventSystem* events = engine::EventSystem::Current();
    if (!events || glm::length(by) < 1) return;
    events->ProcessPointer({-1, engine::PointerPhase::Down, from});
    const glm::vec2 start = from + glm::normalize(by) * 12.0f;  // past the drag threshold
    constexpr int kSteps = 8;
    for (int i = 0; i <= kSteps; ++i)
        events->ProcessPointer({-1, engine::PointerPhase::Move, start + by * (float(i) / kSteps)});
    events->ProcessPointer({-1, engine::PointerPhase::Up, start + by});
}

}  // namespace

void StageDriver::AnswerSelectionScreen() {
    ActorBoonSelectionScreen* screen = world_.FindObjectOfType<ActorBoonSelectionScreen>();
    BoonUpgradeButton* first = nullptr;
    if (screen)
        for (const auto& card : screen->boonButtons)
            if (BoonUpgradeButton* c = card.Get();
                c && c->GetObject().ActiveInHierarchy() && c->Button() && c->Button()->IsInteractable()) {
                first = c;
                break;
            }
    if (!first) {
        shownAt_ = -1;
        return;
    }
    const double now = engine::Time::RealtimeSinceStartupAsDouble();
    if (shownAt_ < 0) {
        shownAt_ = now;
        tookAll_ = false;
        return;
    }
    // A moment to read the cards; then every fourth offer asks for all of
    // them, and a card is taken when no ad has come within a few seconds.
    if (now - shownAt_ < 0.4) return;
    engine::Object* rv = screen->rvButton.Get();
    if (!tookAll_ && offers_ % 4 == 0 && rv && rv->ActiveInHierarchy()) {
        tookAll_ = true;
        Click(*rv);
        return;
    }
    if (tookAll_ && now - shownAt_ < 4.0) return;
    Click(first->button.Get()->GetObject());
}

void StageDriver::AnswerMainMenu() {
    MainMenuScreen* menu = world_.FindObjectOfType<MainMenuScreen>();
    CarouselSelection* carousel = menu ? menu->carousel.Get() : nullptr;
    if (!carousel) {
        menuAt_ = -1;
        menuDrags_ = 0;
        return;
    }
    const double now = engine::Time::RealtimeSinceStartupAsDouble();
    if (menuAt_ < 0) menuAt_ = now;
    // The menu picks its stage half a second after it opens and eases there;
    // a player looks a moment longer.
    if (now - menuAt_ < 1.2) return;
    const int32_t target = menu->HighestUnlockedItem();
    engine::Object* card =
        target < carousel->NumItems() ? carousel->items[size_t(target)].Get() : nullptr;
    if (carousel->Selection() != target && card && menuDrags_ < 3) {
        // Slide the wanted card to the middle of the carousel.
        std::optional<glm::vec2> centre = ScreenCentre(carousel->GetObject());
        std::optional<glm::vec2> at = ScreenCentre(*card);
        if (centre && at) Drag(*centre, *centre - *at);
        ++menuDrags_;
        menuAt_ = now;
        return;
    }
    if (auto* play = menu->GetObject().GetComponentInChildren<VoidVariableRaiser>()) {
        Click(play->GetObject());
        menuAt_ = -1;
        menuDrags_ = 0;
    }
}

void StageDriver::OnPreUpdate() {
    if (!subscribed_) Subscribe();
    if (steer_) AnswerMainMenu();
    if (touchControls_ && !world_.FindObjectOfType<MobileJoystick>(true))
        if (ActorCar2D* car = world_.FindObjectOfType<ActorCar2D>(true)) {
            engine::Scene* stage = car->GetObject().GetScene();
            engine::Object& controls = engine::Instantiate("templates/game/ui/TouchControls.yaml");
            if (stage) world_.MoveObjectToScene(controls, *stage);
        }
    if (pick_) AnswerSelectionScreen();
    if (!steer_) return;
    if (auto* wreck = world_.FindObjectOfType<CarDestructionBehaviour>();
        wreck && wreck->IsBroken()) {
        if (Actor2D* walker = wreck->FootPlayer()) {
            glm::vec2 input =
                TowardsNearestPickup(world_, walker->GetTransform().Position(), 1e4f, true);
            walker->SetMovementInput(input);
            if (input != glm::vec2(0.0f)) walker->SetLookDirection(glm::vec3(input, 0.0f));
        }
        return;
    }
    ActorCar2D* car = world_.FindObjectOfType<ActorCar2D>();
    if (!car) return;
    // Towards the nearest pickup in sight; else a slowly turning stick: the
    // car sweeps wide loops over the plane, easing off now and then so the
    // brake gets its turn.
    double t = engine::Time::TimeSinceStartAsDouble();
    glm::vec2 input = TowardsNearestPickup(world_, car->GetTransform().Position(), 14.0f, false);
    if (input == glm::vec2(0.0f)) {
        float a = float(t * 0.35);
        float throttle = std::fmod(t, 20.0) < 17.0 ? 1.0f : 0.0f;
        input = glm::vec2(std::cos(a), std::sin(a)) * throttle;
    }
    if (car->MovementInput() != input) car->SetMovementInput(input);
}

std::string StageDriver::SummaryFields() const {
    size_t alive = 0;
    for (EnemyBehaviour* e : world_.FindObjectsOfType<EnemyBehaviour>()) {
        Gearkit::Actors::Actor* o = e->Owner();
        auto* d = o ? o->Damageable() : nullptr;
        if (d && d->IsAlive()) ++alive;
    }
    int64_t created = 0;
    if (ObjectPool* pool = world_.FindObjectOfType<ObjectPool>(true))
        created = pool->CreatedCount();
    // The player is dead when the car is (and cannot be wrecked instead) or
    // when the driver dies on foot.
    bool dead = false;
    auto* wreck = world_.FindObjectOfType<CarDestructionBehaviour>(true);
    if (ActorCar2D* car = world_.FindObjectOfType<ActorCar2D>(true))
        if (auto* d = car->Damageable()) dead = !d->IsAlive() && !(wreck && wreck->IsBroken());
    for (BackStack* walker : world_.FindObjectsOfType<BackStack>(true))
        if (auto* actor = walker->GetComponent<Actor2D>())
            if (auto* d = actor->Damageable(); d && !d->IsAlive()) dead = true;
    // The player's level and the boon stacks taken.
    int32_t level = 0, boons = 0;
    if (ActorCar2D* car = world_.FindObjectOfType<ActorCar2D>(true))
        if (auto* stats = car->StatProvider()) level = stats->Level();
    if (BoonHolder* holder = world_.FindObjectOfType<BoonHolder>(true))
        for (auto* b : holder->BoonRegistry()) boons += holder->GetBoonStackCount(b);
    auto boss = StageCounters::Current().killedByKey.find("Boss");
    const RunCounters& run = RunCounters::Current();
    return " spawned=" + std::to_string(StageCounters::Current().spawned) +
           " killed=" + std::to_string(StageCounters::Current().killed) + " alive=" + std::to_string(alive) +
           " pool_created=" + std::to_string(created) + " player_dead=" + (dead ? "1" : "0") +
           " boss_killed=" +
           std::to_string(boss == StageCounters::Current().killedByKey.end() ? 0 : boss->second) +
           " level=" + std::to_string(level) + " boons=" + std::to_string(boons) +
           " pickups=" + std::to_string(run.pickups) +
           " companions=" + std::to_string(run.companions) +
           " wrecks=" + std::to_string(run.wrecks) + " repairs=" + std::to_string(run.repairs) +
           " boons_offered=" + std::to_string(offers_);
}
