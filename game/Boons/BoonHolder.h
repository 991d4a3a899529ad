#pragma once
// The boons an object holds, with stack counts and traits, and whether it may
// take one more. Offers and additions travel over BoonEvents.

#include <cstdint>
#include <map>
#include <vector>

#include "engine/assets/PersistentEvent.h"
#include "engine/core/Object.h"
#include "game/Boons/BoonDefinition.h"

namespace BoonSystem {
class BoonPool;
}

class BoonHolder : public engine::Behaviour {
public:
    using BoonDefinition = BoonSystem::BoonDefinition;
    using BoonTrait = BoonSystem::BoonTrait;

    virtual void AddBoon(BoonDefinition* boon);
    virtual void RemoveBoon(BoonDefinition* boon);
    virtual bool CanGetBoon(const BoonDefinition* boon) const;

    // 0 for a boon not held.
    int32_t GetBoonStackCount(const BoonDefinition* boon) const;
    // Overwrites the count of a held boon; a count below 1 is refused.
    void SetBoonStackCount(const BoonDefinition* boon, int32_t count);
    bool HasPrerequisite(const BoonDefinition* prerequisite) const;
    bool HasTraits(const std::vector<BoonTrait*>& traits) const;
    bool HasTrait(const BoonTrait* trait) const;
    void AddTrait(BoonTrait* trait);
    void RemoveTrait(BoonTrait* trait);
    // Asks the boon manager for an offer of three.
    void RequestBoons();

    std::vector<BoonTrait*>& Traits() { return _traits; }
    const std::vector<BoonTrait*>& Traits() const { return _traits; }
    std::vector<BoonDefinition*> BoonRegistry() const { return boons; }
    bool Holds(const BoonDefinition* boon) const { return GetBoonStackCount(boon) > 0; }

    // Boons listed in data start at one stack each.
    void Awake() override;

    std::vector<BoonDefinition*> boons;
    std::vector<BoonTrait*> _traits;
    std::map<const BoonDefinition*, int32_t> boonStackCount;
    engine::PersistentEvent<BoonDefinition*> BoonAdded;
    engine::PersistentEvent<BoonDefinition*> BoonRemoved;
};

// Answers boon requests from its pools.
class BoonManager : public engine::Behaviour {
public:
    // The current world's manager.
    static BoonManager* Instance();
    static std::vector<BoonSystem::BoonPool*> Pools();

    void Awake() override;
    void OnDestroy() override;

    std::vector<BoonSystem::BoonPool*> _pools;

private:
    uint64_t subscription_ = 0;
};
