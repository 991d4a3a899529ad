/*
 * Registers TimeSpan with its tick count, from which its other values are derived.
 */
#include "game/TimeSpan.h"

#include "game/RegisterTypes.h"

void RegisterTimeSpan(rt::TypeRegistry& reg) {
    reg.Register<TimeSpan>("System.TimeSpan", "Game").Field("Ticks", &TimeSpan::Ticks);
}
