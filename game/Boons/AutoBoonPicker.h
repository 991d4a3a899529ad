#pragma once
// A stand-in for unattended runs until the selection screen exists: takes
// the first card of every offer.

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
