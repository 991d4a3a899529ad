#pragma once

// Registers the boon system, the level-up offers, the player engine and the
// touch joystick with the type registry (module "Game"); part of
// RegisterGameTypes().
void RegisterBoonTypes();
