/*
 * Carries the move action from the input asset to the owning actor. Start creates the controls,
 * subscribes to the action and enables the map; from then on each stick change goes through the
 * virtual OnMove or OnMoveCancel, so PlayerEngine can add the actor's movement and look direction
 * to what EngineBase stores. processMove gates the stick values and is kept in step with the map
 * by ToggleInput, which the owner's death switches off. The test providers at the end give boons
 * and companions on request.
 */
#include "game/Player/PlayerEngine.h"

#include "game/Boons/BoonHolder.h"
#include "game/Companions/AddCompanionEffect.h"
#include "game/RegisterTypes.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/Actors/Damageable.h"
#include "toolkit/Variables/Variables.h"

using engine::InputCallbackContext;

// Without a "Player/Move" action the controls still exist but nothing is subscribed, so
// movementInput stays zero.
void EngineBase::InitControls() {
    controls_ = engine::InputActionAsset::CreateDefault();
    engine::InputAction* move = controls_->FindAction("Player/Move");
    if (!move) return;
    engine::Ref<EngineBase> self(this);
    performed_ = move->performed.Subscribe([self](const InputCallbackContext& c) {
        if (EngineBase* e = self.Get()) e->OnMove(c);
    });
    canceled_ = move->canceled.Subscribe([self](const InputCallbackContext& c) {
        if (EngineBase* e = self.Get()) e->OnMoveCancel(c);
    });
}

void EngineBase::OnMove(const InputCallbackContext& context) {
    if (processMove) movementInput = context.ReadValue<glm::vec2>();
}

// Not gated by processMove, so letting go of the stick clears the value even while input is off.
void EngineBase::OnMoveCancel(const InputCallbackContext&) {
    movementInput = glm::vec2(0);
}

// processMove follows the state even when there are no controls or no "Player" map, so OnMove can
// be blocked without them.
void EngineBase::ToggleInput(bool state) {
    if (controls_)
        if (engine::InputActionMap* map = controls_->FindActionMap("Player")) {
            if (state)
                map->Enable();
            else
                map->Disable();
        }
    processMove = state;
}

// The controls must exist before ToggleInput, or there would be no map to enable.
void EngineBase::Start() {
    InitControls();
    ToggleInput(true);
    if (Gearkit::Actors::Actor* owner = Owner())
        if (auto* d = owner->Damageable()) {
            engine::Ref<EngineBase> self(this);
            death_ = d->damageableEvents.OnDeath().AddListener([self] {
                if (EngineBase* e = self.Get()) e->ToggleInput(false);
            });
        }
}

void EngineBase::OnDestroy() {
    if (Gearkit::Actors::Actor* owner = Owner())
        if (auto* d = owner->Damageable()) d->damageableEvents.OnDeath().RemoveListener(death_);
    if (controls_) {
        if (engine::InputAction* move = controls_->FindAction("Player/Move")) {
            // The handlers go before the controls are disabled, so nothing raised by the disabling
            // can reach an engine that is being destroyed.
            move->performed.Unsubscribe(performed_);
            move->canceled.Unsubscribe(canceled_);
        }
        controls_->Disable();
        controls_.reset();
    }
}

// The check is repeated here because the base returns without storing anything when input is off,
// and the old movementInput would then be sent to the actor again. A stick at (0.6, 0.8) gives the
// look direction (0.6, 0.8, 0).
void PlayerEngine::OnMove(const InputCallbackContext& context) {
    if (!processMove) return;
    EngineBase::OnMove(context);
    Gearkit::Actors::Actor* owner = Owner();
    if (!owner) return;
    owner->SetMovementInput(movementInput);
    if (lookToMovementDirection)
        owner->SetLookDirection(glm::vec3(movementInput.x, movementInput.y, 0));
}

// Only the movement is zeroed; the look direction is left alone, so the actor is not told to face
// (0, 0, 0).
void PlayerEngine::OnMoveCancel(const InputCallbackContext& context) {
    EngineBase::OnMoveCancel(context);
    if (Gearkit::Actors::Actor* owner = Owner()) owner->SetMovementInput(glm::vec2(0));
}

// The base runs first, so the controls are live before anything is given. The actor is announced
// before the boons and companions, so listeners to the variable hear of it first. Boons need a
// BoonHolder on this same object and are skipped without one.
void PlayerEngine::Start() {
    EngineBase::Start();
    manager = engine::Ref<BoonHolder>(GetComponent<BoonHolder>());
    Gearkit::Actors::Actor* owner = Owner();
    if (playerCarVariable) playerCarVariable->SetValue(engine::Ref<Gearkit::Actors::Actor>(owner));
    if (BoonHolder* h = manager.Get())
        for (BoonSystem::BoonDefinition* boon : startingBoons) h->AddBoon(boon);
    for (AddCompanionEffect* effect : startingCompanions) {
        if (!effect) continue;
        // The effect is a shared asset: put back what it was authored with.
        bool before = effect->ReportPopUp();
        effect->SetReportPopUp(false);
        effect->ExecuteEffect(owner);
        effect->SetReportPopUp(before);
    }
    if (disableOnDeath && owner)
        if (auto* d = owner->Damageable()) {
            engine::Ref<PlayerEngine> self(this);
            // A second listener beside the base's: that one stops the input, this one switches the
            // whole object off. It has its own subscription so that each level can remove its own.
            disableOnDeath_ = d->damageableEvents.OnDeath().AddListener([self] {
                if (PlayerEngine* e = self.Get()) e->GetObject().SetActive(false);
            });
        }
}

void PlayerEngine::OnDestroy() {
    if (Gearkit::Actors::Actor* owner = Owner())
        if (auto* d = owner->Damageable())
            d->damageableEvents.OnDeath().RemoveListener(disableOnDeath_);
    // Called last, after this class has removed its own listener, the reverse of the order in
    // Start.
    EngineBase::OnDestroy();
}

void TestBoonProvider::Start() {
    manager = engine::Ref<BoonHolder>(GetComponent<BoonHolder>());
}

void TestBoonProvider::GiveBoon() {
    if (BoonHolder* h = manager.Get()) h->AddBoon(boon);
}

void TestCompanionProvider::Start() {
    holder = engine::Ref<BoonHolder>(GetComponent<BoonHolder>());
}

// Unlike the starting companions, these leave the effect's pop-up setting as it was authored.
void TestCompanionProvider::GiveCompanions() {
    for (AddCompanionEffect* effect : companions)
        if (effect) effect->ExecuteEffect(Owner());
}

void RegisterPlayerEngine(rt::TypeRegistry& reg) {
    constexpr const char* kModule = "Game";
    engine::RegisterComponent<EngineBase>("EngineBase", kModule)
        .Base<Gearkit::Actors::OwnableBehaviour>()
        .Field("processMove", &EngineBase::processMove)
        .Method("ToggleInput", &EngineBase::ToggleInput);
    // Registered after EngineBase, which it names as its base.
    engine::RegisterComponent<PlayerEngine>("PlayerEngine", kModule)
        .Base<EngineBase>()
        .Field("playerCarVariable", &PlayerEngine::playerCarVariable)
        .Field("lookToMovementDirection", &PlayerEngine::lookToMovementDirection)
        .Field("disableOnDeath", &PlayerEngine::disableOnDeath)
        .Field("startingBoons", &PlayerEngine::startingBoons)
        .Field("startingCompanions", &PlayerEngine::startingCompanions);
    engine::RegisterComponent<TestBoonProvider>("TestBoonProvider", kModule)
        .Base<engine::Behaviour>()
        .Field("boon", &TestBoonProvider::boon)
        .Method("GiveBoon", &TestBoonProvider::GiveBoon);
    engine::RegisterComponent<TestCompanionProvider>("TestCompanionProvider", kModule)
        .Base<Gearkit::Actors::OwnableBehaviour>()
        .Field("companions", &TestCompanionProvider::companions)
        .Method("GiveCompanions", &TestCompanionProvider::GiveCompanions);
}
