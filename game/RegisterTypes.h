#pragma once
// The game's type registration: each class registers itself beside its own
// code, and RegisterGameTypes calls them in one fixed order (a base before
// what builds on it).

#include "engine/core/RegisterTypes.h"
#include "runtime/core/TypeRegistry.h"

// The game's types ("ObjectPool", "EnemySpawner", "Gearkit.Actors.Scanner2D"...),
// module "Game", and the 2D actor's animator parameter identifiers. Call after
// the toolkit's (and the engine UI's: the touch stick is an on-screen control).
void RegisterGameTypes();

// Everything the game runs on, in the one fixed order: the engine layers, the
// toolkit, then the game.
void RegisterGameAndEngineTypes();

void RegisterTimeSpan(rt::TypeRegistry& reg);
void RegisterGameData(rt::TypeRegistry& reg);
void RegisterObjectPool(rt::TypeRegistry& reg);
void RegisterPositionConstraint(rt::TypeRegistry& reg);
void RegisterEnemyWaves(rt::TypeRegistry& reg);
void RegisterActor2D(rt::TypeRegistry& reg);
void RegisterEnemy(rt::TypeRegistry& reg);
void RegisterHitBox2D(rt::TypeRegistry& reg);
void RegisterTargeting(rt::TypeRegistry& reg);
void RegisterBoonDefinition(rt::TypeRegistry& reg);
void RegisterBoons(rt::TypeRegistry& reg);
void RegisterCompanionData(rt::TypeRegistry& reg);
void RegisterAddCompanionEffect(rt::TypeRegistry& reg);
void RegisterBoonHolder(rt::TypeRegistry& reg);
void RegisterPimBoonManager(rt::TypeRegistry& reg);
void RegisterActorBoonManager(rt::TypeRegistry& reg);
void RegisterPlayerEngine(rt::TypeRegistry& reg);
void RegisterMobileJoystick(rt::TypeRegistry& reg);
void RegisterGameManager(rt::TypeRegistry& reg);
void RegisterScreenTypes(rt::TypeRegistry& reg);
void RegisterAdPacingTypes(rt::TypeRegistry& reg);
void RegisterBoonSelectionTypes(rt::TypeRegistry& reg);
void RegisterMainMenuTypes(rt::TypeRegistry& reg);
void RegisterHudWidgets(rt::TypeRegistry& reg);
void RegisterFeedbackTypes(rt::TypeRegistry& reg);
void RegisterViewUtilities(rt::TypeRegistry& reg);
void RegisterHitFeedback(rt::TypeRegistry& reg);
void RegisterGround(rt::TypeRegistry& reg);
