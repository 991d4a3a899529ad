#pragma once
// Keeps its object at the weighted position of its sources, after every
// per-frame step (late), while active.

#include <vector>

#include "engine/core/Object.h"

class PositionConstraint : public engine::Behaviour {
public:
    struct ConstraintSource {
        engine::Ref<engine::Transform> sourceTransform;
        float weight = 1.0f;
    };
    int AddSource(const ConstraintSource& source) {
        sources.push_back(source);
        return int(sources.size()) - 1;
    }
    void SetSources(std::vector<ConstraintSource> s) { sources = std::move(s); }
    bool ConstraintActive() const { return constraintActive; }
    void SetConstraintActive(bool v) { constraintActive = v; }

    void LateUpdate() override;

    std::vector<ConstraintSource> sources;
    bool constraintActive = false;
};
