#pragma once
// Shared data assets and variables of the game: the stage list entries, the
// ad placements, the run clock's variable, and the generic ID table.

#include <cstdint>
#include <string>
#include <typeinfo>
#include <unordered_set>
#include <vector>

#include "engine/assets/DataAsset.h"
#include "game/TimeSpan.h"
#include "runtime/core/Exceptions.h"
#include "runtime/core/TypeRegistry.h"
#include "toolkit/Variables/VariableBase.h"

class StageData : public engine::DataAsset {
public:
    const std::string& StageName() const { return stageName; }
    const std::string& StageDescription() const { return stageDescription; }
    const std::string& SceneAssetName() const { return sceneAssetName; }

    std::string stageName;
    std::string stageDescription;
    std::string sceneAssetName;
};

class AdKey : public engine::DataAsset {
public:
    const std::string& ADKey() const { return adKey; }
    bool FirstFree() const { return firstFree; }
    int32_t TimesCalled() const { return timesCalled; }
    void SetTimesCalled(int32_t v) { timesCalled = v; }
    // Counted per program run, never stored.
    void OnLoaded() override { timesCalled = 0; }

    std::string adKey;
    bool firstFree = false;
    int32_t timesCalled = 0;
};

class StageDataVariable : public Gearkit::Variables::VariableBase<StageData*> {};
class ADEventVariable : public Gearkit::Variables::VariableBase<AdKey*> {};

class ADResultVariable;
namespace ADResult {
enum class AdResultType : int32_t { Success = 0, Failed = 1, Skipped = 2 };
struct ADResultData {
    AdKey* Key = nullptr;
    AdResultType Result = AdResultType::Success;
};
}  // namespace ADResult

class ADResultVariable : public Gearkit::Variables::VariableBase<ADResult::ADResultData> {
public:
    using AdResultType = ADResult::AdResultType;
    using ADResultData = ADResult::ADResultData;
};

// Keeps the minutes and seconds of the last value set.
class TimeSpanVariable : public Gearkit::Variables::VariableBase<TimeSpan> {
public:
    TimeSpanVariable();
    ~TimeSpanVariable() override;
    int32_t Seconds() const { return seconds; }
    int32_t Minutes() const { return minutes; }

    int32_t seconds = 0;
    int32_t minutes = 0;

private:
    rt::Subscription own_;
};

namespace GameData::Tables {

class IAssetIdentity {
public:
    virtual ~IAssetIdentity() = default;
    virtual int32_t ID() const = 0;
    virtual void SetID(int32_t id) = 0;
};

template <class T>
class Table : public engine::DataAsset {
public:
    std::vector<T*> Collection() const { return _collection; }

    // Throws rt::KeyNotFoundException with "Item of type: {0} with ID: {1} not
    // found in table: {2}" when no item carries the id.
    T* GetItemWithID(uint16_t id) const {
        for (T* item : _collection)
            if (item && item->ID() == int32_t(id)) return item;
        throw rt::KeyNotFoundException("Item of type: " + TypeName() + " with ID: " +
                                       std::to_string(id) + " not found in table: " + Name());
    }
    // In the order of ids, skipping ids no item carries; a repeated id
    // yields its item again.
    template <class Ids>
    std::vector<T*> GetItemsWithID(const Ids& ids) const {
        std::unordered_set<int32_t> present;
        for (T* item : _collection)
            if (item) present.insert(item->ID());
        std::vector<T*> out;
        for (uint16_t id : ids)
            if (present.count(int32_t(id))) out.push_back(GetItemWithID(id));
        return out;
    }

    std::string _notes;
    std::vector<T*> _collection;

private:
    static std::string TypeName() {
        if (const rt::TypeInfo* t = rt::TypeRegistry::Instance().Of<T>()) return t->name;
        return typeid(T).name();
    }
};

}  // namespace GameData::Tables
