/*
 * Builds boon offers by filtering pool entries for a holder and drawing from what is left by
 * weight. A pool counts for a holder that has the pool's required traits, and its entries are
 * copied out stamped with that holder. The copies then go through a draw without replacement,
 * which calls PickIndex once per entry drawn. Filtering writes the holder into the pool's own
 * entries as well, so the pool keeps the last holder it was tested for.
 */
#include "game/Boons/Boons.h"

#include <algorithm>
#include <limits>

#include "engine/core/Debug.h"
#include "game/RegisterTypes.h"

namespace BoonSystem {

namespace {

// Uniform in [0, total); the total of 32-bit weights may pass 2^32.
int64_t UniformBelow(int64_t total, engine::RandomSource& rng) {
    // A total of 0 arises when no weight is positive; PickIndex then falls through to its last
    // entry.
    if (total <= 0) return 0;
    if (total <= int64_t(std::numeric_limits<uint32_t>::max()))
        return rng.NextBelow(uint32_t(total));
    const uint64_t bound = uint64_t(total);
    // Largest multiple of bound that fits; values at or above it are drawn again, since keeping
    // them would favour small remainders. On a scale with a maximum of 15 and a bound of 6, the
    // limit is 12: 12 to 15 are rejected and each remainder keeps two values.
    const uint64_t limit =
        std::numeric_limits<uint64_t>::max() - std::numeric_limits<uint64_t>::max() % bound;
    for (;;) {
        uint64_t v = (uint64_t(rng.NextUInt()) << 32) | rng.NextUInt();
        if (v < limit) return int64_t(v % bound);
    }
}

std::string HolderName(const BoonHolder* h) {
    return h ? h->GetObject().Name() : std::string("null");
}

}  // namespace

// Walks the running sum until it passes r. For weights {2, -1, 3} the total is 5: r of 0 or 1
// gives index 0, and r of 2 to 4 gives index 2. Index 1 adds nothing to the sum, so it cannot be
// picked.
int Boons::PickIndex(const std::vector<int32_t>& weights, engine::RandomSource* rng) {
    if (weights.empty()) return -1;
    // 64-bit sums: a 32-bit total may overflow into a negative range.
    int64_t total = 0;
    for (int32_t w : weights) total += std::max<int32_t>(w, 0);
    int64_t r = UniformBelow(total, rng ? *rng : engine::Random::Source());
    int64_t running = 0;
    for (size_t i = 0; i < weights.size(); ++i) {
        running += std::max<int32_t>(weights[i], 0);
        if (running > r) return int(i);
    }
    // Reached when no weight is positive: r and the running sum are both 0, and 0 does not exceed
    // 0. With a positive total, r is below it and the loop returns.
    return int(weights.size()) - 1;
}

std::string Boons::WeightedBoon::ToString() const {
    return "WeightedBoon { obj = " + ObjText(obj) + ", weight = " + std::to_string(weight) +
           ", TargetHolder = " + (TargetHolder() ? HolderName(TargetHolder()) : "null") + " }";
}

std::vector<WeightedBoon> Boons::GetBoons(const std::vector<BoonPool*>& pools, int maxCount,
                                          BoonHolder* holder,
                                          const std::vector<BoonDefinition*>* specificBoons) {
    std::vector<WeightedBoon> candidates;
    if (!holder) return candidates;
    for (BoonPool* pool : pools) {
        if (!pool || !holder->HasTraits(pool->requiredTraits)) continue;
        auto usable = pool->GetUsableWeightedBoons(holder);
        candidates.insert(candidates.end(), usable.begin(), usable.end());
    }
    // An empty list means no restriction, the same as a null one. Boons are matched by pointer.
    if (specificBoons && !specificBoons->empty()) {
        std::erase_if(candidates, [&](const WeightedBoon& e) {
            return std::find(specificBoons->begin(), specificBoons->end(), e.obj) ==
                   specificBoons->end();
        });
    }
    if (candidates.empty()) return candidates;
    return DrawWithoutReplacement(std::move(candidates), maxCount);
}

// A boon usable by two holders enters twice, and the copies stay distinct because equality
// includes the target holder.
std::vector<WeightedBoon> Boons::GetBoons(const std::vector<BoonPool*>& pools, int maxCount,
                                          const std::vector<BoonHolder*>& holders) {
    std::vector<WeightedBoon> candidates;
    for (BoonPool* pool : pools) {
        if (!pool) continue;
        for (BoonHolder* holder : holders) {
            if (!holder || !holder->HasTraits(pool->requiredTraits)) continue;
            auto usable = pool->GetUsableWeightedBoons(holder);
            candidates.insert(candidates.end(), usable.begin(), usable.end());
        }
    }
    if (candidates.empty()) return candidates;
    // When everything fits, the entries come back in pool and holder order without a draw; the
    // overload for one holder draws even then, so its order is random.
    if (maxCount >= int(candidates.size())) return candidates;
    if (maxCount <= 0) return {};
    return DrawWithoutReplacement(std::move(candidates), maxCount);
}

std::vector<WeightedBoon> BoonPool::GetUsableWeightedBoons(BoonHolder* holder) {
    std::vector<WeightedBoon> out;
    if (!holder) return out;
    for (WeightedBoon& entry : weightedBoons) {
        // Entries without positive weight are dropped here because a draw over nothing but zero
        // weights would still return the last one.
        if (entry.weight <= 0 || !holder->CanGetBoon(entry.obj)) continue;
        entry.SetTargetHolder(holder);
        // A copy: a later holder must not rewrite an entry already handed out.
        out.push_back(entry);
    }
    return out;
}

// Does for this one pool what Boons::GetBoons does across pools, logging each holder it checks and
// warning when nothing is usable.
std::vector<WeightedBoon> BoonPool::GetBoons(int maxCount,
                                             const std::vector<BoonHolder*>& holders) {
    std::vector<WeightedBoon> list;
    for (BoonHolder* holder : holders) {
        if (!holder) continue;
        engine::Debug::Log("Checking boons for " + HolderName(holder));
        if (!holder->HasTraits(requiredTraits)) continue;
        engine::Debug::Log(HolderName(holder) + " can use pool " + Name());
        auto usable = GetUsableWeightedBoons(holder);
        list.insert(list.end(), usable.begin(), usable.end());
    }
    if (list.empty()) {
        engine::Debug::LogWarning("No usable boons found");
        return list;
    }
    if (maxCount >= int(list.size())) return list;
    return Boons::DrawWithoutReplacement(std::move(list), maxCount);
}

// Unlike GetUsableWeightedBoons it ignores weight, so a boon of weight 0 that the holder can get
// is listed here.
std::vector<BoonDefinition*> BoonPool::GetValidBoons(BoonHolder* holder) {
    std::vector<BoonDefinition*> out;
    if (!holder) return out;
    for (WeightedBoon& entry : weightedBoons) {
        if (!holder->CanGetBoon(entry.obj)) continue;
        entry.SetTargetHolder(holder);
        out.push_back(entry.obj);
    }
    return out;
}

// Draws from the whole pool with no holder check; the result is a copy that may name an earlier
// holder, and an empty pool gives none.
std::optional<WeightedBoon> BoonPool::GetRandomWeightedBoon() const {
    return Boons::GetWeightedElement(weightedBoons);
}

}  // namespace BoonSystem

// Uses the same names and fields as the matching entries in BoonTypes.cpp, so a changed field has
// to be changed in both lists to keep them equal.
void RegisterBoons(rt::TypeRegistry& reg) {
    using namespace BoonSystem;
    constexpr const char* kModule = "Game";
    reg.Register<WeightedBoon>("BoonSystem.WeightedBoon", kModule)
        .Field("obj", &WeightedBoon::obj)
        .Field("weight", &WeightedBoon::weight);
    reg.Register<BoonPool>("BoonSystem.BoonPool", kModule)
        .Base<engine::DataAsset>()
        .Field("weightedBoons", &BoonPool::weightedBoons)
        .Field("requiredTraits", &BoonPool::requiredTraits);
    reg.Register<BoonEffectDefinition>("BoonSystem.BoonEffectDefinition", kModule)
        .Base<engine::DataAsset>();
    reg.Register<StandardEffects::AddBoonTrait>("BoonSystem.StandardEffects.AddBoonTrait", kModule)
        .Base<BoonEffectDefinition>()
        .Field("trait", &StandardEffects::AddBoonTrait::trait);
    reg.Register<StandardEffects::RemoveBoonTrait>("BoonSystem.StandardEffects.RemoveBoonTrait",
                                                   kModule)
        .Base<BoonEffectDefinition>()
        .Field("trait", &StandardEffects::RemoveBoonTrait::trait);
}
