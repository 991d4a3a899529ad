#pragma once
// Input engines: turn the "Player/Move" stick into the movement input and
// look direction of the actor they drive. The player's engine also announces
// its actor and gives the starting boons and companions.

#include <glm/vec2.hpp>
#include <memory>
#include <vector>

#include "engine/input/InputAction.h"
#include "game/Boons/BoonDefinition.h"
#include "runtime/core/Event.h"
#include "toolkit/Actors/Ownable.h"

class AddCompanionEffect;
class BoonHolder;
namespace Gearkit::Variables {
class ActorVariable;
}

class EngineBase : public Gearkit::Actors::OwnableBehaviour {
public:
    bool ProcessMove() const { return processMove; }
    engine::InputActionAsset* PlayerControls() const { return controls_.get(); }
    glm::vec2 MovementInput() const { return movementInput; }

    virtual void InitControls();
    virtual void OnMove(const engine::InputCallbackContext& context);
    virtual void OnMoveCancel(const engine::InputCallbackContext& context);
    // Switches the "Player" map and the taking of stick values on or off.
    void ToggleInput(bool state);

    void Start() override;
    void OnDestroy() override;

    bool processMove = true;
    glm::vec2 movementInput{0, 0};

protected:
    std::unique_ptr<engine::InputActionAsset> controls_;
    rt::Subscription performed_, canceled_, death_;
};

class PlayerEngine : public EngineBase {
public:
    void OnMove(const engine::InputCallbackContext& context) override;
    void OnMoveCancel(const engine::InputCallbackContext& context) override;

    void Start() override;
    void OnDestroy() override;

    Gearkit::Variables::ActorVariable* playerCarVariable = nullptr;
    bool lookToMovementDirection = true;
    bool disableOnDeath = false;
    std::vector<BoonSystem::BoonDefinition*> startingBoons;
    std::vector<AddCompanionEffect*> startingCompanions;
    engine::Ref<BoonHolder> manager;

private:
    rt::Subscription disableOnDeath_;
};

// Debug helpers bound to buttons in the editor.
class TestBoonProvider : public engine::Behaviour {
public:
    void Start() override;
    void GiveBoon();

    BoonSystem::BoonDefinition* boon = nullptr;
    engine::Ref<BoonHolder> manager;
};

class TestCompanionProvider : public Gearkit::Actors::OwnableBehaviour {
public:
    void Start() override;
    void GiveCompanions();

    std::vector<AddCompanionEffect*> companions;
    engine::Ref<BoonHolder> holder;
};
