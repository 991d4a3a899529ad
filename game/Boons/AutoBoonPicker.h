#pragma once
// Stand-ins for unattended (autoplay) runs until the selection screen and
// the experience pickups exist: take the first card of every offer, and
// give the player experience for each enemy killed.

#include <cstdint>

#include "engine/core/Object.h"

class AutoBoonPicker : public engine::Behaviour {
public:
    void OnEnable() override;
    void OnDisable() override;

    int32_t Picks() const { return picks; }

    int32_t picks = 0;

private:
    uint64_t subscription_ = 0;
};

class KillExperienceStandIn : public engine::Behaviour {
public:
    void Update() override;

    int32_t experiencePerKill = 1;

private:
    int64_t seen_ = -1;
};
