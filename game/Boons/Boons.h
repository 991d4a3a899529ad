#pragma once
// Weighted pools of boons and the one weighted draw of the game (also used
// for pickup and companion drops).

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/Random.h"
#include "engine/core/Ref.h"
#include "game/Boons/BoonDefinition.h"
#include "game/Boons/BoonHolder.h"

namespace BoonSystem {

class Boons {
public:
    template <class T>
    class WeightedElement {
    public:
        WeightedElement() = default;
        WeightedElement(int32_t w, T o) : obj(std::move(o)), weight(w) {}

        // Equal obj and equal weight; a derived record compares as its own
        // type (plain records, held inline by pools and tables).
        bool operator==(const WeightedElement& o) const {
            return obj == o.obj && weight == o.weight;
        }
        // Leaves out what a derived record may change after the fact.
        size_t Hash() const { return std::hash<int32_t>()(weight) * 31u ^ HashObj(obj); }
        std::string ToString() const {
            return "WeightedElement { obj = " + ObjText(obj) +
                   ", weight = " + std::to_string(weight) + " }";
        }

        T obj{};
        int32_t weight = 0;

    protected:
        static std::string ObjText(const T& o) {
            if constexpr (std::is_pointer_v<T> &&
                          std::is_base_of_v<engine::DataAsset, std::remove_pointer_t<T>>)
                return o ? o->Name() : std::string("null");
            else
                return "?";
        }
        static size_t HashObj(const T& o) {
            if constexpr (std::is_pointer_v<T>)
                return std::hash<const void*>()(o);
            else
                return 0;
        }
    };

    // One entry of the sequence by weight: r uniform in [0, total), the first
    // entry whose running sum exceeds r; the last entry when every weight is
    // 0; none for an empty sequence. Weights below 0 count as 0. The engine's
    // generator serves unless another source is given.
    template <class E>
    static std::optional<E> GetWeightedElement(const std::vector<E>& seq,
                                               engine::RandomSource* rng = nullptr) {
        std::vector<int32_t> weights;
        weights.reserve(seq.size());
        for (const E& e : seq) weights.push_back(e.weight);
        int index = PickIndex(weights, rng);
        if (index < 0) return std::nullopt;
        return seq[size_t(index)];
    }
    // The index the draw above picks, -1 for none.
    static int PickIndex(const std::vector<int32_t>& weights, engine::RandomSource* rng = nullptr);

    // Draws up to maxCount entries; each drawn entry takes the first entry
    // equal to it by value out of the candidates.
    template <class E>
    static std::vector<E> DrawWithoutReplacement(std::vector<E> candidates, int maxCount,
                                                 engine::RandomSource* rng = nullptr) {
        std::vector<E> out;
        while (int(out.size()) < maxCount && !candidates.empty()) {
            std::optional<E> drawn = GetWeightedElement(candidates, rng);
            if (!drawn) break;
            for (auto it = candidates.begin(); it != candidates.end(); ++it)
                if (*it == *drawn) {
                    candidates.erase(it);
                    break;
                }
            out.push_back(std::move(*drawn));
        }
        return out;
    }

    class WeightedBoon;
    // The offer for one holder: up to maxCount entries drawn from the pools
    // it may use, optionally only among specificBoons.
    static std::vector<WeightedBoon> GetBoons(const std::vector<class BoonPool*>& pools,
                                              int maxCount, BoonHolder* holder,
                                              const std::vector<BoonDefinition*>* specificBoons);
    // The same over several holders; every entry is a copy naming its holder.
    static std::vector<WeightedBoon> GetBoons(const std::vector<class BoonPool*>& pools,
                                              int maxCount,
                                              const std::vector<BoonHolder*>& holders);
};

// One entry of a pool, with the holder it was last found usable for.
class Boons::WeightedBoon : public Boons::WeightedElement<BoonDefinition*> {
public:
    using WeightedElement::WeightedElement;

    BoonHolder* TargetHolder() const { return targetHolder.Get(); }
    void SetTargetHolder(BoonHolder* h) { targetHolder = engine::Ref<BoonHolder>(h); }

    bool operator==(const WeightedBoon& o) const {
        return WeightedElement::operator==(o) && targetHolder == o.targetHolder;
    }
    std::string ToString() const;

    engine::Ref<BoonHolder> targetHolder;
};
using WeightedBoon = Boons::WeightedBoon;

class BoonPool : public engine::DataAsset {
public:
    // Entries of positive weight the holder can get, now naming that holder.
    std::vector<WeightedBoon> GetUsableWeightedBoons(BoonHolder* holder);
    std::vector<WeightedBoon> GetBoons(int maxCount, const std::vector<BoonHolder*>& holders);
    std::vector<BoonDefinition*> GetValidBoons(BoonHolder* holder);
    std::optional<WeightedBoon> GetRandomWeightedBoon() const;
    void SetWeightedBoons(const std::vector<WeightedBoon>& entries) { weightedBoons = entries; }

    std::vector<WeightedBoon> WeightedBoons() const { return weightedBoons; }
    std::vector<BoonTrait*> RequiredTraits() const { return requiredTraits; }

    std::vector<WeightedBoon> weightedBoons;
    std::vector<BoonTrait*> requiredTraits;
};

// An effect a boon can apply to a holder (stands ready for data).
class IBoonEffect {
public:
    virtual ~IBoonEffect() = default;
    virtual void ApplyTo(BoonHolder* owner, int stack) = 0;
    virtual void RemoveFrom(BoonHolder* owner, int stack) = 0;
};

class BoonEffectDefinition : public engine::DataAsset, public IBoonEffect {};

namespace StandardEffects {

class AddBoonTrait : public BoonEffectDefinition {
public:
    void ApplyTo(BoonHolder* owner, int) override {
        if (owner) owner->AddTrait(trait);
    }
    void RemoveFrom(BoonHolder* owner, int) override {
        if (owner) owner->RemoveTrait(trait);
    }
    BoonTrait* trait = nullptr;
};

class RemoveBoonTrait : public BoonEffectDefinition {
public:
    void ApplyTo(BoonHolder* owner, int) override {
        if (owner) owner->RemoveTrait(trait);
    }
    void RemoveFrom(BoonHolder* owner, int) override {
        if (owner) owner->AddTrait(trait);
    }
    BoonTrait* trait = nullptr;
};

}  // namespace StandardEffects

}  // namespace BoonSystem
