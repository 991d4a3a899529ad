#pragma once
// A shared value held by a data asset. Every assignment is announced, also
// of the value already held; a kind with a preference key may persist it.

#include <string>

#include "engine/assets/DataAsset.h"
#include "runtime/core/Event.h"

namespace Gearkit::Variables {

template <class T>
class VariableBase : public engine::DataAsset {
public:
    const T& Value() const { return value; }
    void SetValue(const T& v) {
        value = v;
        // Every subscriber gets the value of this assignment, even when an
        // earlier one assigns again.
        if (!OnValueChanged.Empty()) {
            T assigned = value;
            OnValueChanged.Raise(assigned);
        }
        if (!prefKey.empty()) SaveToPrefs();
    }
    void Reset() { SetValue(defaultValue); }

    // Persistence hooks; the base keeps nothing.
    virtual void SaveToPrefs() {}
    virtual void ReadFromPrefs() {}

    // Loaded: without a key the value starts from its default; with one it
    // is read back, and a kind that keeps nothing holds the asset's value.
    void OnLoaded() override {
        if (prefKey.empty())
            Reset();
        else
            ReadFromPrefs();
    }

    T value{};
    T defaultValue{};
    std::string prefKey;
    rt::Event<T> OnValueChanged;
};

}  // namespace Gearkit::Variables
