#pragma once
// Level, experience and the current stats of a character: base stat plus the
// level curve, times a multiplier, plus an addition, rounded half to even.

#include <cstdint>
#include <vector>

#include "engine/assets/PersistentEvent.h"
#include "toolkit/Actors/ActorAttribute.h"
#include "toolkit/Actors/ActorData.h"
#include "toolkit/Actors/Ownable.h"
#include "toolkit/Actors/ValueCurve.h"

namespace Gearkit::Variables {
class IntVariable;
class FloatVariable;
}  // namespace Gearkit::Variables

namespace Gearkit::Actors {

class ActorStatProvider : public OwnableBehaviour {
public:
    struct StatsLevelCurve {
        ActorAttribute* Stat = nullptr;
        ValueCurve* Curve = nullptr;
    };
    // Effects change these records in place, through StatMultipliers() and
    // StatAdditions().
    struct StatMultiplier {
        ActorAttribute* Stat = nullptr;
        float Mult = 1.0f;
    };
    struct StatAddition {
        ActorAttribute* Stat = nullptr;
        int32_t Additional = 0;
    };

    void Start() override;

    int32_t Level() const { return level; }
    void SetLevel(int32_t value);
    int32_t Experience() const { return experience; }
    void SetExperience(int32_t value);
    int32_t ExpNextLevel() const { return expNextLevel; }
    void SetExpNextLevel(int32_t value) { expNextLevel = value; }
    int32_t ExpBaseLevel() const { return expBaseLevel; }

    // At most one level per call.
    void UpdateExperience();
    // Recomputes every current stat, tells the object tree ("OnActorStatsUpdate"),
    // then raises ActorStatsUpdated.
    void UpdateActorCurrentStats();
    // -1 without an owner or owner data.
    int32_t CalculateStatValue(const ActorAttribute* definition) const;
    std::vector<ActorAttribute*> ActorStatDefinitions() const;
    const std::vector<ActorData::ActorStat>& ActorCurrentStats() const { return actorCurrentStats; }

    std::vector<StatMultiplier>& StatMultipliers() { return statMultipliers; }
    std::vector<StatAddition>& StatAdditions() { return statAdditions; }

    int32_t initialLevel = 1;
    int32_t level = 1;
    Variables::IntVariable* levelVariable = nullptr;
    int32_t experience = 0;
    ValueCurve* expLevelCurve = nullptr;
    int32_t expNextLevel = 0;
    Variables::IntVariable* expVariable = nullptr;
    Variables::FloatVariable* expPctVariable = nullptr;
    std::vector<ActorData::ActorStat> actorCurrentStats;
    std::vector<StatsLevelCurve> actorStatsLevelCurves;
    std::vector<StatMultiplier> statMultipliers;
    std::vector<StatAddition> statAdditions;
    engine::PersistentEvent<> ActorStatsUpdated;
    int32_t expBaseLevel = 0;
};

}  // namespace Gearkit::Actors
