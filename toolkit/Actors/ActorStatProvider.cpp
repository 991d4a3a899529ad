/*
 * Tracks a character's level and experience and works out its current stats from the owner's base
 * values, level curves, multipliers and additions. Experience changes go through UpdateExperience,
 * which may raise the level and move the next threshold. Stats are a stored snapshot: a level
 * change reaches them only when UpdateActorCurrentStats runs, which then tells the object's other
 * components and the event's listeners.
 */
#include "toolkit/Actors/ActorStatProvider.h"

#include "engine/core/Math.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/RegisterTypes.h"
#include "toolkit/Variables/Variables.h"

namespace Gearkit::Actors {

void ActorStatProvider::Start() {
    SetLevel(initialLevel);
    experience = 0;
    // Before the first threshold is read from the curve, so a provider whose
    // threshold is still 0 gains its first level here.
    UpdateExperience();
    // Replaces whatever threshold UpdateExperience left with the curve's value for the level after
    // the current one.
    if (expLevelCurve)
        expNextLevel = engine::Mathf::RoundToInt(expLevelCurve->Evaluate(float(level + 1)));
    // Comes last because the level curves are read at the level settled above.
    UpdateActorCurrentStats();
}

void ActorStatProvider::SetLevel(int32_t value) {
    level = value;
    if (levelVariable) levelVariable->SetValue(level);
}

void ActorStatProvider::SetExperience(int32_t value) {
    experience = value;
    UpdateExperience();
}

// Publishes experience and progress, and raises the level by at most one per call. Without a level
// curve it does nothing, not even publish.
void ActorStatProvider::UpdateExperience() {
    if (!expLevelCurve) return;
    if (expVariable) expVariable->SetValue(experience);
    if (experience >= expNextLevel) {
        SetLevel(level + 1);
        // The new level's progress starts from the experience held now, not from the threshold
        // passed. With a threshold of 100, experience 130 and a curve value of 200, the base
        // becomes 130 and the next threshold 300, so progress shows 0; at experience 215 it shows
        // 85 of 170, or 50.
        expBaseLevel = experience;
        expNextLevel += engine::Mathf::RoundToInt(expLevelCurve->Evaluate(float(level + 1)));
    }
    if (expPctVariable) {
        int32_t span = expNextLevel - expBaseLevel;
        // A zero span would give infinity or not-a-number to a progress bar.
        float pct = span != 0 ? float(experience - expBaseLevel) * 100.0f / float(span) : 0.0f;
        expPctVariable->SetValue(pct);
    }
}

// Rebuilds the list from the owner's base stats, so a stat that appears only in a curve,
// multiplier or addition list gets no entry. Without an owner or its data the list becomes empty,
// and the notifications still go out.
void ActorStatProvider::UpdateActorCurrentStats() {
    std::vector<ActorData::ActorStat> stats;
    Actor* owner = Owner();
    if (owner && owner->Data()) {
        for (const auto& base : owner->Data()->actorBaseStats)
            stats.push_back({base.ActorAttribute, CalculateStatValue(base.ActorAttribute)});
    }
    // Stored before the broadcast and the event, so handlers that read the stats see the new
    // values.
    actorCurrentStats = std::move(stats);
    GetObject().BroadcastMessage("OnActorStatsUpdate");
    ActorStatsUpdated.Invoke();
}

// Adds the level curve to the base value, multiplies, then adds the flat bonus, and rounds only at
// the end: base 10, curve 4, multiplier 1.5 and addition 3 give 14 * 1.5 + 3 = 24. Returns -1 when
// there is no owner or no data.
int32_t ActorStatProvider::CalculateStatValue(const ActorAttribute* definition) const {
    Actor* owner = Owner();
    if (!owner || !owner->Data()) return -1;
    float base = float(owner->Data()->GetBaseStatValue(definition));
    for (const auto& entry : actorStatsLevelCurves) {
        if (entry.Stat != definition) continue;
        if (entry.Curve) base += entry.Curve->Evaluate(float(level));
        // The first entry for a stat decides, even one without a curve; later duplicates are
        // ignored, here and in the two lists below.
        break;
    }
    float mult = 1.0f;
    for (const auto& entry : statMultipliers) {
        if (entry.Stat != definition) continue;
        mult = entry.Mult;
        break;
    }
    float value = base * mult;
    for (const auto& entry : statAdditions) {
        if (entry.Stat != definition) continue;
        value += float(entry.Additional);
        break;
    }
    return engine::Mathf::RoundToInt(value);
}

// Keeps the order of actorCurrentStats, so an index means the same stat in both lists.
std::vector<ActorAttribute*> ActorStatProvider::ActorStatDefinitions() const {
    std::vector<ActorAttribute*> out;
    out.reserve(actorCurrentStats.size());
    for (const auto& s : actorCurrentStats) out.push_back(s.ActorAttribute);
    return out;
}

}  // namespace Gearkit::Actors

namespace Gearkit {

void RegisterActorStatProvider(rt::TypeRegistry& reg) {
    using namespace Actors;
    constexpr const char* kModule = "Gearkit";
    // The three entry types are registered first, then the component whose lists hold them.
    reg.Register<ActorStatProvider::StatsLevelCurve>(
           "Gearkit.Actors.ActorStatProvider+StatsLevelCurve", kModule)
        .Field("Stat", &ActorStatProvider::StatsLevelCurve::Stat)
        .Field("Curve", &ActorStatProvider::StatsLevelCurve::Curve);
    reg.Register<ActorStatProvider::StatMultiplier>(
           "Gearkit.Actors.ActorStatProvider+StatMultiplier", kModule)
        .Field("Stat", &ActorStatProvider::StatMultiplier::Stat)
        .Field("Mult", &ActorStatProvider::StatMultiplier::Mult);
    reg.Register<ActorStatProvider::StatAddition>("Gearkit.Actors.ActorStatProvider+StatAddition",
                                                  kModule)
        .Field("Stat", &ActorStatProvider::StatAddition::Stat)
        .Field("Additional", &ActorStatProvider::StatAddition::Additional);
    engine::RegisterComponent<ActorStatProvider>("Gearkit.Actors.ActorStatProvider", kModule)
        .Base<OwnableBehaviour>()
        .Field("initialLevel", &ActorStatProvider::initialLevel)
        .Field("level", &ActorStatProvider::level)
        .Field("levelVariable", &ActorStatProvider::levelVariable)
        .Field("experience", &ActorStatProvider::experience)
        .Field("expLevelCurve", &ActorStatProvider::expLevelCurve)
        .Field("expNextLevel", &ActorStatProvider::expNextLevel)
        .Field("expVariable", &ActorStatProvider::expVariable)
        .Field("expPctVariable", &ActorStatProvider::expPctVariable)
        .Field("actorCurrentStats", &ActorStatProvider::actorCurrentStats)
        .Field("actorStatsLevelCurves", &ActorStatProvider::actorStatsLevelCurves)
        .Field("statMultipliers", &ActorStatProvider::statMultipliers)
        .Field("statAdditions", &ActorStatProvider::statAdditions)
        .Field("ActorStatsUpdated", &ActorStatProvider::ActorStatsUpdated)
        .Method("UpdateActorCurrentStats", &ActorStatProvider::UpdateActorCurrentStats)
        .Method("UpdateExperience", &ActorStatProvider::UpdateExperience);
}

}  // namespace Gearkit
