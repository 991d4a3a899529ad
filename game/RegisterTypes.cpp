/*
 * Fills the one shared type registry by calling every layer's registration function in a fixed
 * order. RegisterGameAndEngineTypes is the full entry point and ends with RegisterGameTypes, which
 * does the game's part alone and relies on the layers below being there already.
 */
#include "game/RegisterTypes.h"

#include "engine/animation/RegisterTypes.h"
#include "engine/assets/RegisterTypes.h"
#include "engine/core/RegisterTypes.h"
#include "engine/input/InputAction.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/physics3d/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/RegisterTypes.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/RegisterTypes.h"
#include "game/Actor2D.h"
#include "game/Companions/CompanionPickupSpawner.h"
#include "game/Pickups/Pickups.h"
#include "game/Player/CarDestruction.h"
#include "game/Weapons/BoonBehaviours.h"
#include "toolkit/RegisterTypes.h"

// A new game type needs its call added here, after the types it names as a base. Some functions,
// such as RegisterPickupTypes and RegisterCarDestructionTypes, are declared in their own class
// headers, which is why those are included above.
void RegisterGameTypes() {
    auto& reg = rt::TypeRegistry::Instance();
    RegisterTimeSpan(reg);
    RegisterGameData(reg);
    RegisterObjectPool(reg);
    RegisterPositionConstraint(reg);
    RegisterEnemyWaves(reg);
    RegisterActor2D(reg);
    RegisterEnemy(reg);
    RegisterHitBox2D(reg);
    RegisterTargeting(reg);
    RegisterBoonDefinition(reg);
    RegisterBoons(reg);
    RegisterCompanionData(reg);
    RegisterAddCompanionEffect(reg);
    RegisterBoonHolder(reg);
    RegisterPimBoonManager(reg);
    RegisterActorBoonManager(reg);
    RegisterPlayerEngine(reg);
    RegisterMobileJoystick(reg);
    RegisterHudWidgets(reg);
    RegisterFeedbackTypes(reg);
    RegisterViewUtilities(reg);
    RegisterHitFeedback(reg);
    RegisterGround(reg);
    RegisterWeaponTypes(reg);
    RegisterPickupTypes(reg);
    RegisterCompanionTypes(reg);
    RegisterCarDestructionTypes(reg);
    RegisterGameManager(reg);
    RegisterScreenTypes(reg);
    RegisterAdPacingTypes(reg);
    RegisterBoonSelectionTypes(reg);
    RegisterMainMenuTypes(reg);
}

void RegisterGameAndEngineTypes() {
    engine::RegisterEngineTypes();
    engine::RegisterAssetTypes();
    engine::RegisterPhysics2DTypes();
    engine::RegisterPhysics3DTypes();
    engine::RegisterInputTypes();
    engine::RegisterRenderTypes();
    engine::RegisterUiTypes();
    engine::RegisterAnimationTypes();
    engine::RegisterNavigationTypes();
    // The toolkit goes before the game because game classes name toolkit types as their base, as
    // CarDestructionBehaviour does with OwnableBehaviour.
    Gearkit::RegisterToolkitTypes();
    RegisterGameTypes();
}
