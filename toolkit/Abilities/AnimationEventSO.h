#pragma once
// Names an animation event. Every event asset loaded from data is known to
// the animation event listener; events made in code must be added to its
// list by whoever makes them.

#include <string>

#include "engine/assets/DataAsset.h"

namespace Gearkit::Actors {

class AnimationEventSO : public engine::DataAsset {
public:
    ~AnimationEventSO() override;
    void OnLoaded() override;

    const std::string& EventName() const { return eventName; }

    std::string eventName;
};

}  // namespace Gearkit::Actors
