#pragma once
// Animator parameters by name-to-identifier hash: floats, integers, bools
// and triggers. There are no poses: what the parameters drive is drawn by
// whoever reads them. Clips only keep time, so that the animation events
// placed in them reach the object's components as they would in a real
// animation. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

class DataAsset;

// At `time` seconds into its clip, `functionName` is sent to the components
// of the animator's object (as SendMessage does) with the asset as argument.
struct AnimationEvent {
    float time = 0.0f;
    std::string functionName;
    DataAsset* objectReferenceParameter = nullptr;
};

// Starts from the beginning whenever its trigger is set, replacing the clip
// that was playing (whose remaining events are dropped). Its events fire in
// the animator's per-frame step, never inside the call that set the trigger.
struct AnimationClip {
    std::string name;
    std::string trigger;
    float length = 0.0f;                 // the clip also lasts until its last event
    std::vector<AnimationEvent> events;  // by ascending time
};

class Animator : public Behaviour {
public:
    // The same identifier for the same name in every run and on every machine.
    static int32_t StringToHash(std::string_view name);

    void SetFloat(int32_t id, float value);
    void SetFloat(std::string_view name, float value) { SetFloat(StringToHash(name), value); }
    float GetFloat(int32_t id) const;
    float GetFloat(std::string_view name) const { return GetFloat(StringToHash(name)); }

    void SetInteger(int32_t id, int32_t value);
    void SetInteger(std::string_view name, int32_t value) { SetInteger(StringToHash(name), value); }
    int32_t GetInteger(int32_t id) const;
    int32_t GetInteger(std::string_view name) const { return GetInteger(StringToHash(name)); }

    void SetBool(int32_t id, bool value);
    void SetBool(std::string_view name, bool value) { SetBool(StringToHash(name), value); }
    bool GetBool(int32_t id) const;
    bool GetBool(std::string_view name) const { return GetBool(StringToHash(name)); }

    // A trigger stays set until it is reset.
    void SetTrigger(int32_t id);
    void SetTrigger(std::string_view name) { SetTrigger(StringToHash(name)); }
    void ResetTrigger(int32_t id);
    void ResetTrigger(std::string_view name) { ResetTrigger(StringToHash(name)); }
    bool IsTriggerSet(int32_t id) const;
    bool IsTriggerSet(std::string_view name) const { return IsTriggerSet(StringToHash(name)); }

    // How many times the trigger was set, for tests and tools.
    int32_t TriggerCount(int32_t id) const;

    // Advances the playing clip by the frame time and fires its due events.
    void Update() override;
    // Sends one event now, as a clip would.
    void FireEvent(const AnimationEvent& e);
    // The name of the clip playing, empty when none.
    std::string_view PlayingClip() const;

    std::vector<AnimationClip> clips;

private:
    int playing_ = -1;     // index into clips
    uint32_t playId_ = 0;  // changes whenever a clip starts or stops
    float clipTime_ = 0.0f;
    size_t nextEvent_ = 0;

    std::unordered_map<int32_t, float> floats_;
    std::unordered_map<int32_t, int32_t> ints_;
    std::unordered_map<int32_t, bool> bools_;
    std::unordered_map<int32_t, bool> triggers_;
    std::unordered_map<int32_t, int32_t> triggerCounts_;
};

}  // namespace engine
