/*
 * Describes the game's data assets, components, nested records and an enum to the type registry,
 * giving each a string name and tying field and method names to C++ member pointers.
 * RegisterGameAndEngineTypes is the full entry point and ends by calling RegisterGameTypes, which
 * runs four local groups and then the registration functions of the other game areas. The groups
 * share no state but the registry itself. A member pointer is checked by the compiler while the
 * string beside it is not, so a rename in C++ leaves the registered name as it was.
 */
#include "game/GameTypes.h"

#include "engine/animation/Registration.h"
#include "engine/assets/AssetTypes.h"
#include "engine/core/Registration.h"
#include "engine/input/InputAction.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/physics3d/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Registration.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Registration.h"
#include "game/Actor2D.h"
#include "game/Boons/BoonTypes.h"
#include "game/Companions/CompanionPickupSpawner.h"
#include "game/Enemy.h"
#include "game/EnemyWaves.h"
#include "game/GameData.h"
#include "game/HitBox2D.h"
#include "game/ObjectPool.h"
#include "game/Pickups/Pickups.h"
#include "game/Player/CarDestruction.h"
#include "game/PositionConstraint.h"
#include "game/StageBootstrap.h"
#include "game/Targeting.h"
#include "game/Weapons/BoonBehaviours.h"
#include "runtime/core/TypeRegistry.h"
#include "toolkit/Actors/HitBox.h"
#include "toolkit/ToolkitTypes.h"
#include "toolkit/Variables/VariableRegistration.h"

namespace {

// Module label for the types registered directly here; the variable kinds further down are
// registered without it.
constexpr const char* kModule = "Game";

// Plain data and variable types. Registered names are free text and may differ from the C++ names,
// as with TimeSpan, so searching for one does not always find the other.
void RegisterData(rt::TypeRegistry& reg) {
    // Only the tick count is listed for a time span; other units have no field of their own here.
    reg.Register<TimeSpan>("System.TimeSpan", kModule).Field("Ticks", &TimeSpan::Ticks);
    reg.Register<StageData>("StageData", kModule)
        .Base<engine::DataAsset>()
        .Field("stageName", &StageData::stageName)
        .Field("stageDescription", &StageData::stageDescription)
        .Field("sceneAssetName", &StageData::sceneAssetName);
    // timesCalled is listed with the other fields, but AdKey::OnLoaded sets it back to 0, so a
    // value it held before that call does not last.
    reg.Register<AdKey>("AdKey", kModule)
        .Base<engine::DataAsset>()
        .Field("adKey", &AdKey::adKey)
        .Field("firstFree", &AdKey::firstFree)
        .Field("timesCalled", &AdKey::timesCalled);
    // The numbers are written out by hand and must match the enum in GameData.h: Success 0, Failed
    // 1, Skipped 2. A new enumerator has no name here until it is added to this list.
    reg.Register<ADResult::AdResultType>("ADResultVariable+AdResultType", kModule)
        .Values({{"Success", 0}, {"Failed", 1}, {"Skipped", 2}});
    // The name places the record inside ADResultVariable, although in C++ it lives in the ADResult
    // namespace and the class only has an alias for it. An untouched record has a null Key and the
    // result Success, so Success alone does not show that a key was set.
    reg.Register<ADResult::ADResultData>("ADResultVariable+ADResultData", kModule)
        .Field("Key", &ADResult::ADResultData::Key)
        .Field("Result", &ADResult::ADResultData::Result);
    // The first three kinds list no fields because their classes add none to the variable base.
    Gearkit::Variables::RegisterVariableKind<StageDataVariable>("StageDataVariable");
    Gearkit::Variables::RegisterVariableKind<ADEventVariable>("ADEventVariable");
    Gearkit::Variables::RegisterVariableKind<ADResultVariable>("ADResultVariable");
    // This kind does add fields: the minutes and seconds are kept beside the value, so they are
    // listed on top of what the kind registers.
    Gearkit::Variables::RegisterVariableKind<TimeSpanVariable>("TimeSpanVariable")
        .Field("seconds", &TimeSpanVariable::seconds)
        .Field("minutes", &TimeSpanVariable::minutes);
}

// The pool, its configuration rows and the stage bootstrap.
void RegisterPool(rt::TypeRegistry& reg) {
    reg.Register<ObjectPool::PoolData>("ObjectPool+PoolData", kModule)
        .Field("Key", &ObjectPool::PoolData::Key)
        .Field("KeyFromTemplateName", &ObjectPool::PoolData::KeyFromTemplateName)
        .Field("Template", &ObjectPool::PoolData::Template)
        .Field("Size", &ObjectPool::PoolData::Size);
    // Only the configured list, the event and the start call are listed. The queues, holders and
    // progress are private run state and stay out of the registry.
    engine::RegisterComponent<ObjectPool>("ObjectPool", kModule)
        .Base<engine::Behaviour>()
        .Field("poolDataList", &ObjectPool::poolDataList)
        .Field("PoolCreated", &ObjectPool::PoolCreated)
        .Method("Initialize", &ObjectPool::Initialize);
    engine::RegisterComponent<StageBootstrap>("StageBootstrap", kModule).Base<engine::Behaviour>();
}

// Types behind the run clock and the enemy waves.
void RegisterWaves(rt::TypeRegistry& reg) {
    // Carries an engine-style name although the class is the game's own and is registered under
    // the game's module.
    engine::RegisterComponent<PositionConstraint>("Engine.Animations.PositionConstraint", kModule)
        .Base<engine::Behaviour>()
        .Field("constraintActive", &PositionConstraint::constraintActive);
    engine::RegisterComponent<TimerManager>("TimerManager", kModule)
        .Base<engine::Behaviour>()
        .Field("timeSpanVariable", &TimerManager::timeSpanVariable)
        .Field("timerScale", &TimerManager::timerScale)
        .Field("startMinutes", &TimerManager::startMinutes)
        .Field("startSeconds", &TimerManager::startSeconds)
        .Field("updateTimer", &TimerManager::updateTimer)
        .Field("elapsed", &TimerManager::elapsed);
    using Row = EnemyWaveConfig::TimeIntervalWaves;
    // The plus sign joins the outer type and the nested one, as in the other nested names here.
    // The alias only shortens the member pointers and does not affect the registered name.
    reg.Register<Row>("EnemyWaveConfig+TimeIntervalWaves", kModule)
        .Field("WaveName", &Row::WaveName)
        .Field("Enabled", &Row::Enabled)
        .Field("SpanMinutes", &Row::SpanMinutes)
        .Field("SpawnRate", &Row::SpawnRate)
        .Field("RateLevelMult", &Row::RateLevelMult)
        .Field("MaxAmount", &Row::MaxAmount)
        .Field("SpawnOnce", &Row::SpawnOnce)
        .Field("TemplateActorSpawn", &Row::TemplateActorSpawn);
    reg.Register<EnemyWaveConfig>("EnemyWaveConfig", kModule)
        .Base<engine::DataAsset>()
        .Field("intervalWaves", &EnemyWaveConfig::intervalWaves);
    engine::RegisterComponent<EnemySpawnManager>("EnemySpawnManager", kModule)
        .Base<engine::Behaviour>()
        .Field("playerTarget", &EnemySpawnManager::playerTarget)
        .Field("templateSpawner", &EnemySpawnManager::templateSpawner)
        .Field("enemyWaveConfig", &EnemySpawnManager::enemyWaveConfig)
        .Field("playerCreatedVariable", &EnemySpawnManager::playerCreatedVariable)
        .Field("playerCarRepairedVariable", &EnemySpawnManager::playerCarRepairedVariable)
        .Field("timeSpanVariable", &EnemySpawnManager::timeSpanVariable)
        .Field("levelVariable", &EnemySpawnManager::levelVariable);
    // Spawn and UpdateInterval are registered by member pointer. Adding an overload of either
    // would make the plain address ambiguous and would need a cast to pick one.
    engine::RegisterComponent<EnemySpawner>("EnemySpawner", kModule)
        .Base<engine::Behaviour>()
        .Field("playerCreatedVariable", &EnemySpawner::playerCreatedVariable)
        .Field("playerCarRepairedVariable", &EnemySpawner::playerCarRepairedVariable)
        .Field("enemyCountVar", &EnemySpawner::enemyCountVar)
        .Field("playerLevelVariable", &EnemySpawner::playerLevelVariable)
        .Field("distance", &EnemySpawner::distance)
        .Method("Spawn", &EnemySpawner::Spawn)
        .Method("UpdateInterval", &EnemySpawner::UpdateInterval);
    engine::RegisterComponent<LevelManager>("LevelManager", kModule)
        .Base<engine::Behaviour>()
        .Field("playerTarget", &LevelManager::playerTarget)
        .Field("templateMineRing", &LevelManager::templateMineRing)
        .Field("playerCreatedVariable", &LevelManager::playerCreatedVariable)
        .Field("playerCarRepairedVariable", &LevelManager::playerCarRepairedVariable)
        .Method("SpawnMineRing", &LevelManager::SpawnMineRing);
}

// Actor data, actors and enemies. Each type lists just the fields it adds and names its direct
// base, so a field moved between base and derived class must move here as well.
void RegisterActors(rt::TypeRegistry& reg) {
    reg.Register<ActorData2D>("ActorData2D", kModule)
        .Base<Gearkit::Actors::ActorData>()
        .Field("collisionSphereRadius", &ActorData2D::collisionSphereRadius)
        .Field("spriteDirectionAngles", &ActorData2D::spriteDirectionAngles);
    // Completes a chain of three: car data on 2D actor data on the toolkit's actor data.
    reg.Register<ActorCarData2D>("ActorCarData2D", kModule)
        .Base<ActorData2D>()
        .Field("breakStrength", &ActorCarData2D::breakStrength)
        .Field("maxWheelRotationSpeed", &ActorCarData2D::maxWheelRotationSpeed);
    engine::RegisterComponent<Actor2D>("Actor2D", kModule)
        .Base<Gearkit::Actors::Actor>()
        .Field("spriteRenderer", &Actor2D::spriteRenderer)
        .Field("rb2D", &Actor2D::rb2D)
        .Field("cam", &Actor2D::cam);
    engine::RegisterComponent<WheelSpinner>("WheelSpinner", kModule)
        .Base<engine::Behaviour>()
        .Field("rotation", &WheelSpinner::rotation);
    // Follows Actor2D, which it names as its base; the renderer, body and camera fields are listed
    // there and not repeated.
    engine::RegisterComponent<ActorCar2D>("ActorCar2D", kModule)
        .Base<Actor2D>()
        .Field("wheelSpinners", &ActorCar2D::wheelSpinners);

    engine::RegisterComponent<EnemyBehaviour>("EnemyBehaviour", kModule)
        .Base<Gearkit::Actors::OwnableBehaviour>()
        .Field("playerFootCreatedVariable", &EnemyBehaviour::playerFootCreatedVariable)
        .Field("playerCarRepairedVariable", &EnemyBehaviour::playerCarRepairedVariable)
        .Field("deathTimer", &EnemyBehaviour::deathTimer)
        .Field("repositionBehaviour", &EnemyBehaviour::repositionBehaviour)
        .Field("destroyOnPlayerContact", &EnemyBehaviour::destroyOnPlayerContact)
        .Field("target", &EnemyBehaviour::target)
        .Field("EnemyEnabled", &EnemyBehaviour::EnemyEnabled)
        .Method("PutInPool", &EnemyBehaviour::PutInPool);
    engine::RegisterComponent<EnemyRepositionBehaviour>("EnemyRepositionBehaviour", kModule)
        .Base<Gearkit::Actors::OwnableBehaviour>()
        .Field("repositionDistance", &EnemyRepositionBehaviour::repositionDistance)
        .Field("repositionRandomRadius", &EnemyRepositionBehaviour::repositionRandomRadius);
    // No fields are listed: col2D is looked up in Awake, not configured. Of the two C++ bases just
    // the toolkit hit box is named, and the contact receiver interface is left out.
    engine::RegisterComponent<HitBox2D>("HitBox2D", kModule).Base<Gearkit::Actors::HitBox>();
}

}  // namespace

// The four local groups come first, then the areas that keep their registration beside their own
// code. A new game type has to be reached from one of these calls to be registered by this path.
void RegisterGameTypes() {
    auto& reg = rt::TypeRegistry::Instance();
    RegisterData(reg);
    RegisterPool(reg);
    RegisterWaves(reg);
    RegisterActors(reg);
    RegisterTargetingTypes(reg);
    RegisterBoonTypes();
    RegisterWeaponTypes(reg);
    RegisterPickupTypes(reg);
    RegisterCompanionTypes(reg);
    RegisterCarDestructionTypes(reg);
    // Not a registration: it prepares the animator parameter identifiers, so code that relies on
    // them must run after this function.
    Actor2D::SetupAnimParams();
}

// Lower layers come first because game types name engine and toolkit types as their bases, for
// instance Actor2D on the toolkit's Actor. Put a new engine layer before the toolkit call.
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
    Gearkit::RegisterToolkitTypes();
    RegisterGameTypes();
}
