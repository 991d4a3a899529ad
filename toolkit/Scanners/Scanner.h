#pragma once
// Keeps the list of nearby components of one kind (actors, damageables,
// transforms) that entered its trigger volume, are valid targets and are in
// line of sight; refreshed on a short period and on every physics step,
// optionally sorted nearest first and cut to a maximum count.
//
// Contacts come in through ColliderEntered and ColliderExited with any kind
// of collider: the 3D trigger handlers call them, and a 2D scanner calls them
// from its 2D handlers. The candidate lookup, its position, the sight test
// and what makes a tracked candidate go are overridable.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/core/World.h"
#include "engine/physics3d/Collider.h"
#include "engine/physics3d/ContactReceiver.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/Actors/Ownable.h"
#include "toolkit/Utilities/GearUtilities.h"
#include "toolkit/Utilities/LineOfSightBatch.h"

namespace Gearkit::Actors {

template <class T>
class Scanner : public OwnableBehaviour, public engine::ContactReceiver {
public:
    // A tracked candidate with the collider it entered through. `listed`:
    // it is in nearObjects.
    struct TrackedObject {
        engine::Ref<T> object;
        engine::Ref<engine::Component> collider;
        bool listed = false;
        bool gone = false;
        glm::vec3 position{0.0f};  // as of the last refresh
    };

    // Adopts the nearest actor up the tree as owner when it has none, then
    // starts the periodic refresh (whose first refresh runs at once).
    void OnEnable() override {
        if (!Owner()) SetOwner(GetComponentInParent<Actor>());
        updateCoroutine = StartRoutine(RefreshRoutine());
    }
    // The lists keep their contents.
    void OnDisable() override { StopRoutine(updateCoroutine); }
    void FixedUpdate() override { UpdateObjects(); }
    void OnTriggerEnter(engine::Collider& other) override { ColliderEntered(other); }
    void OnTriggerExit(engine::Collider& other) override { ColliderExited(other); }

    // Base: the candidate exists.
    virtual bool IsTargetValid(T* target) { return target != nullptr; }
    // True for the scanner itself (base: a component on the scanner's object).
    virtual bool SelfCheck(T* target) { return target && &target->GetObject() == &GetObject(); }
    // Always true with no blocking layers; otherwise nothing on them lies
    // between the sight origin and the position, both raised by one unit.
    virtual bool IsPositionInLineOfSight(glm::vec3 position);
    virtual void UpdateObjects();

    // A copy of the current targets, in list order.
    std::vector<T*> NearObjects() const {
        std::vector<T*> out;
        out.reserve(nearObjects.size());
        for (const auto& r : nearObjects)
            if (T* t = r.Get()) out.push_back(t);
        return out;
    }
    // The first listed target still alive, or null; no copy.
    T* FirstObject() const {
        for (const auto& r : nearObjects)
            if (T* t = r.Get()) return t;
        return nullptr;
    }
    int32_t MaxCount() const { return maxCount; }
    void SetMaxCount(int32_t v) { maxCount = v; }
    const std::vector<TrackedObject>& ObjectColliders() const { return objectColliders; }
    // Candidates tracked now, listed or not.
    size_t TrackedCount() const { return objectColliders.size() - goneCount_; }

    void ColliderEntered(engine::Component& collider);
    void ColliderExited(engine::Component& collider);

    int32_t maxCount = 15;
    float updatePeriod = 0.1f;
    bool includeInactive = false;  // kept for data; not consulted
    bool sortByDistance = false;
    engine::Ref<engine::Transform> lineOfSightOrigin;
    int32_t lineOfSightLayers = 0;
    std::vector<engine::Ref<T>> nearObjects;
    // Entry order; entries marked gone wait for the next compaction.
    std::vector<TrackedObject> objectColliders;
    engine::RoutineHandle updateCoroutine;

protected:
    // The candidate a collider stands for: a T on the collider's object.
    virtual T* CandidateOf(engine::Component& collider) {
        return collider.GetObject().template GetComponent<T>();
    }
    virtual glm::vec3 PositionOf(T& target) { return target.GetTransform().Position(); }
    // Whether a tracked candidate drops out at a refresh. Base: once its
    // collider is gone (validity is tested at entry only).
    virtual bool IsTrackedObjectGone(T& target, bool colliderAlive) { return !colliderAlive; }

private:
    // Orders nearObjects nearest first (ties keep their order) by the
    // positions the refresh read, and cuts it to maxCount; the entries cut
    // stay tracked and come back at the next refresh.
    void SortAndCut();

    // Handles are keyed by what they name, dead or alive.
    static uint64_t Key(const engine::Component* c) {
        return c ? (uint64_t(c->HandleIndex()) << 32) | c->HandleGeneration() : 0;
    }
    template <class U>
    static uint64_t Key(const engine::Ref<U>& r) {
        return (uint64_t(r.Index()) << 32) | r.Generation();
    }
    // The live entry of a candidate (entries marked gone wait for compaction).
    TrackedObject* Find(const T* object) {
        auto it = byObject_.find(Key(object));
        if (it == byObject_.end() || objectColliders[it->second].gone) return nullptr;
        return &objectColliders[it->second];
    }
    void Untrack(size_t index);
    void Compact();
    engine::Routine RefreshRoutine();

    std::unordered_map<uint64_t, size_t> byObject_;
    std::unordered_map<uint64_t, size_t> byCollider_;
    size_t goneCount_ = 0;
    bool refreshing_ = false;
    Utilities::LineOfSightBatch sightBatch_;
    std::vector<std::pair<float, uint32_t>> sortKeys_;
};

template <class T>
bool Scanner<T>::IsPositionInLineOfSight(glm::vec3 position) {
    if (lineOfSightLayers == 0) return true;
    // Without an origin the scanner looks from where it stands.
    engine::Transform* origin = lineOfSightOrigin.Get();
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    glm::vec3 from = (origin ? origin->Position() : GetTransform().Position()) + up;
    glm::vec3 to = position + up;
    if (sightBatch_.Covers(from, to)) return !sightBatch_.IsLineObstructed(from, to);
    engine::Scene* scene = GetObject().GetScene();
    if (!scene) return true;
    return !Utilities::GearUtilities::IsLineObstructed(from, to, lineOfSightLayers, *scene,
                                                       engine::QueryTriggerInteraction::Ignore);
}

template <class T>
void Scanner<T>::ColliderEntered(engine::Component& collider) {
    if (byCollider_.count(Key(&collider))) return;
    T* candidate = CandidateOf(collider);
    if (!candidate) return;
    TrackedObject* known = Find(candidate);
    if (known && known->listed) return;
    if (!IsPositionInLineOfSight(PositionOf(*candidate))) return;
    if (SelfCheck(candidate) || !IsTargetValid(candidate)) return;
    // The checks may have run anything; look again.
    if (byCollider_.count(Key(&collider))) return;
    known = Find(candidate);
    if (known && known->listed) return;
    size_t index;
    if (known) {
        // One collider per candidate: the new one replaces the old.
        byCollider_.erase(Key(known->collider));
        known->collider = engine::Ref<engine::Component>(&collider);
        known->listed = true;
        index = size_t(known - objectColliders.data());
    } else {
        index = objectColliders.size();
        byObject_[Key(candidate)] = index;  // replaces a gone entry's key
        objectColliders.push_back(
            {engine::Ref<T>(candidate), engine::Ref<engine::Component>(&collider), true, false});
    }
    byCollider_[Key(&collider)] = index;
    nearObjects.emplace_back(candidate);
}

template <class T>
void Scanner<T>::ColliderExited(engine::Component& collider) {
    auto it = byCollider_.find(Key(&collider));
    if (it == byCollider_.end()) return;
    Untrack(it->second);
    // Keeps a scanner that never refreshes (disabled) from piling up entries.
    if (!refreshing_ && goneCount_ > 16 && goneCount_ * 2 > objectColliders.size()) Compact();
}

template <class T>
void Scanner<T>::Untrack(size_t index) {
    TrackedObject& e = objectColliders[index];
    if (e.gone) return;
    e.gone = true;
    ++goneCount_;
    byCollider_.erase(Key(e.collider));
    byObject_.erase(Key(e.object));
    if (e.listed) {
        e.listed = false;
        const uint64_t key = Key(e.object);
        auto pos = std::find_if(nearObjects.begin(), nearObjects.end(),
                                [key](const engine::Ref<T>& r) { return Key(r) == key; });
        if (pos != nearObjects.end()) nearObjects.erase(pos);
    }
}

template <class T>
void Scanner<T>::Compact() {
    if (goneCount_ == 0) return;
    std::erase_if(objectColliders, [](const TrackedObject& e) { return e.gone; });
    goneCount_ = 0;
    byObject_.clear();
    byCollider_.clear();
    for (size_t i = 0; i < objectColliders.size(); ++i) {
        byObject_[Key(objectColliders[i].object)] = i;
        byCollider_[Key(objectColliders[i].collider)] = i;
    }
}

template <class T>
void Scanner<T>::UpdateObjects() {
    // Each position is read once per refresh: nothing moves while it runs,
    // and reading them is most of its cost.
    glm::vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    bool any = false;
    // No compaction under the loops' indexes, and no blockers kept past the
    // refresh, also when an overridden check throws.
    struct RefreshScope {
        Scanner& s;
        explicit RefreshScope(Scanner& scanner) : s(scanner) { s.refreshing_ = true; }
        ~RefreshScope() {
            s.sightBatch_.End();
            s.refreshing_ = false;
        }
    };
    std::optional<RefreshScope> scope(std::in_place, *this);
    const size_t measured = objectColliders.size();
    for (size_t i = 0; i < measured; ++i)
        if (T* t = objectColliders[i].object.Get(); t && !objectColliders[i].gone) {
            glm::vec3 p = PositionOf(*t);
            objectColliders[i].position = p;
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
            any = true;
        }
    engine::Scene* scene = GetObject().GetScene();
    if (lineOfSightLayers != 0 && any && scene) {
        // One pass over the world's blockers for the whole refresh.
        engine::Transform* origin = lineOfSightOrigin.Get();
        glm::vec3 from = origin ? origin->Position() : GetTransform().Position();
        const glm::vec3 up(0.0f, 1.0f, 0.0f);
        sightBatch_.Begin(engine::PhysicsScene::Of(*scene), lineOfSightLayers,
                          engine::QueryTriggerInteraction::Ignore, glm::min(lo, from) + up,
                          glm::max(hi, from) + up);
    }
    bool dropped = false;
    // By index: a check may add entries (a contact it causes).
    for (size_t i = 0; i < objectColliders.size(); ++i) {
        if (objectColliders[i].gone) continue;
        T* target = objectColliders[i].object.Get();
        bool colliderAlive = bool(objectColliders[i].collider);
        if (!target || IsTrackedObjectGone(*target, colliderAlive)) {
            objectColliders[i].listed = false;
            objectColliders[i].gone = true;
            ++goneCount_;
            dropped = true;
            continue;
        }
        if (i >= measured) objectColliders[i].position = PositionOf(*target);  // entered meanwhile
        bool visible = IsPositionInLineOfSight(objectColliders[i].position);
        TrackedObject& e = objectColliders[i];
        if (e.gone) continue;
        if (visible && !e.listed) {
            e.listed = true;
            nearObjects.push_back(e.object);
        } else if (!visible && e.listed) {
            e.listed = false;
            dropped = true;
        }
    }
    scope.reset();
    if (dropped) {
        std::erase_if(nearObjects, [this](const engine::Ref<T>& r) {
            auto it = byObject_.find(Key(r));
            if (it == byObject_.end()) return true;
            const TrackedObject& e = objectColliders[it->second];
            return e.gone || !e.listed;
        });
    }
    Compact();
    if (sortByDistance) SortAndCut();
}

template <class T>
void Scanner<T>::SortAndCut() {
    glm::vec3 here = GetTransform().Position();
    sortKeys_.clear();
    sortKeys_.reserve(nearObjects.size());
    for (size_t i = 0; i < nearObjects.size(); ++i) {
        float d = std::numeric_limits<float>::infinity();
        auto it = byObject_.find(Key(nearObjects[i]));
        if (it != byObject_.end() && nearObjects[i]) {
            glm::vec3 v = objectColliders[it->second].position - here;
            d = glm::dot(v, v);
            if (std::isnan(d)) d = std::numeric_limits<float>::infinity();
        }
        sortKeys_.emplace_back(d, uint32_t(i));
    }
    // The index breaks ties, so equal distances keep their order (a stable
    // sort); only the first maxCount need ordering.
    size_t keep = std::min(sortKeys_.size(), size_t(std::max(maxCount, 0)));
    if (keep < sortKeys_.size())
        std::partial_sort(sortKeys_.begin(), sortKeys_.begin() + keep, sortKeys_.end());
    else
        std::sort(sortKeys_.begin(), sortKeys_.end());
    std::vector<engine::Ref<T>> sorted;
    sorted.reserve(keep);
    for (size_t i = 0; i < keep; ++i) sorted.push_back(nearObjects[sortKeys_[i].second]);
    for (size_t i = keep; i < sortKeys_.size(); ++i) {
        const engine::Ref<T>& r = nearObjects[sortKeys_[i].second];
        auto it = byObject_.find(Key(r));
        if (it != byObject_.end()) objectColliders[it->second].listed = false;
    }
    nearObjects = std::move(sorted);
}

template <class T>
engine::Routine Scanner<T>::RefreshRoutine() {
    engine::WaitSeconds wait{updatePeriod};
    for (;;) {
        UpdateObjects();
        co_await wait;
    }
}

}  // namespace Gearkit::Actors
