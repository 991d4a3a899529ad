/*
 * Stores parameters under hashed names and plays at most one clip, as a timer that sends events.
 * SetTrigger picks the clip and rewinds the playback state; Update later advances the time, sends
 * what is due through FireEvent and stops the clip at its end. Both change playId_, by which
 * Update notices that an event handler has started another play.
 */
#include "engine/animation/Animator.h"

#include <algorithm>

#include "engine/animation/RegisterTypes.h"
#include "engine/assets/DataAsset.h"
#include "engine/core/Time.h"

namespace engine {
namespace {

// Reading a parameter that was never set gives the fallback and adds no entry to the map.
template <class M, class V>
V Lookup(const M& map, int32_t id, V fallback) {
    auto it = map.find(id);
    return it == map.end() ? fallback : it->second;
}

}  // namespace

int32_t Animator::StringToHash(std::string_view name) {
    // FNV-1a, 32 bits.
    uint32_t h = 2166136261u;
    // Bytes are taken as unsigned so that those above 127 hash alike whether or not char is
    // signed.
    for (unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    return int32_t(h);
}

void Animator::SetFloat(int32_t id, float value) {
    floats_[id] = value;
}
float Animator::GetFloat(int32_t id) const {
    return Lookup(floats_, id, 0.0f);
}
void Animator::SetInteger(int32_t id, int32_t value) {
    ints_[id] = value;
}
int32_t Animator::GetInteger(int32_t id) const {
    return Lookup(ints_, id, 0);
}
void Animator::SetBool(int32_t id, bool value) {
    bools_[id] = value;
}
bool Animator::GetBool(int32_t id) const {
    return Lookup(bools_, id, false);
}

void Animator::SetTrigger(int32_t id) {
    triggers_[id] = true;
    ++triggerCounts_[id];
    // The first clip with a matching trigger wins, and setting its trigger again restarts it.
    // Without a match the current clip plays on.
    for (size_t i = 0; i < clips.size(); ++i) {
        if (clips[i].trigger.empty() || StringToHash(clips[i].trigger) != id) continue;
        playing_ = int(i);
        ++playId_;
        clipTime_ = 0.0f;
        nextEvent_ = 0;
        break;
    }
}
void Animator::ResetTrigger(int32_t id) {
    triggers_[id] = false;
}
bool Animator::IsTriggerSet(int32_t id) const {
    return Lookup(triggers_, id, false);
}
int32_t Animator::TriggerCount(int32_t id) const {
    return Lookup(triggerCounts_, id, 0);
}

void Animator::Update() {
    if (playing_ < 0 || size_t(playing_) >= clips.size()) {
        playing_ = -1;
        return;
    }
    clipTime_ += Time::DeltaTime();
    const uint32_t id = playId_;
    // An event may start another clip, change the list or destroy this
    // animator: each step re-checks that the same play is still on.
    for (;;) {
        const AnimationClip& clip = clips[size_t(playing_)];
        // One long frame can send several events: with events at 0.1, 0.2 and 0.3 and the clip
        // time at 0.25, the first two go out now.
        if (nextEvent_ >= clip.events.size() || clip.events[nextEvent_].time > clipTime_) break;
        // The event is copied and the index moved on before sending, because a handler may change
        // the clip list or restart a clip, which sets nextEvent_ back to 0.
        AnimationEvent e = clip.events[nextEvent_++];
        FireEvent(e);
        if (IsDestroyed() || playId_ != id || size_t(playing_) >= clips.size()) return;
    }
    const AnimationClip& clip = clips[size_t(playing_)];
    float end = clip.length;
    // A clip of length 0.5 whose last event is at 0.8 ends at 0.8.
    if (!clip.events.empty()) end = std::max(end, clip.events.back().time);
    if (nextEvent_ >= clip.events.size() && clipTime_ >= end) {
        playing_ = -1;
        ++playId_;
    }
}

void Animator::FireEvent(const AnimationEvent& e) {
    if (e.functionName.empty()) return;
    GetObject().SendMessage(e.functionName, e.objectReferenceParameter);
}

// The view points into the clip's own name, so it must not be kept past a change to clips.
std::string_view Animator::PlayingClip() const {
    if (playing_ < 0 || size_t(playing_) >= clips.size()) return {};
    return clips[size_t(playing_)].name;
}

}  // namespace engine

namespace engine {

void RegisterAnimator(rt::TypeRegistry& reg) {
    reg.Register<AnimationEvent>("Engine.AnimationEvent", "Engine")
        .Field("time", &AnimationEvent::time)
        .Field("functionName", &AnimationEvent::functionName)
        .Field("objectReferenceParameter", &AnimationEvent::objectReferenceParameter);
    reg.Register<AnimationClip>("Engine.AnimationClip", "Engine")
        .Field("name", &AnimationClip::name)
        .Field("trigger", &AnimationClip::trigger)
        .Field("length", &AnimationClip::length)
        .Field("events", &AnimationClip::events);
    RegisterComponent<Animator>("Engine.Animator", "Engine")
        .Base<Behaviour>()
        .Field("clips", &Animator::clips);
}

}  // namespace engine
