#pragma once

// Registers the game's types with the type registry ("ObjectPool",
// "EnemySpawner", "Gearkit.Actors.Scanner2D"...), module "Game", and computes
// the 2D actor's animator parameter identifiers. Call after the toolkit's
// (and the engine UI's: the touch stick is an on-screen control).
void RegisterGameTypes();

// Registers everything the game runs on, in the one fixed order: the engine
// layers, the toolkit, then the game.
void RegisterGameAndEngineTypes();
