#include "engine/animation/Animator.h"

namespace engine {
namespace {

template <class M, class V>
V Lookup(const M& map, int32_t id, V fallback) {
    auto it = map.find(id);
    return it == map.end() ? fallback : it->second;
}

}  // namespace

int32_t Animator::StringToHash(std::string_view name) {
    // FNV-1a, 32 bits.
    uint32_t h = 2166136261u;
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

}  // namespace engine
