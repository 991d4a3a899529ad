#pragma once
// Weapons that aim and fire by themselves: a 2D scanner lists the living
// actors inside its trigger, the auto-shooter fires at the first of them
// inside its cone through a cooldown throttle, 2D launchers push projectiles
// out along the launch point's up axis, and 2D projectiles fly on the plane.

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "engine/core/Timers.h"
#include "engine/core/World.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/physics3d/Physics.h"
#include "engine/physics3d/Rigidbody.h"
#include "runtime/core/TypeRegistry.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/Actors/HitBox.h"
#include "toolkit/Actors/Ownable.h"
#include "toolkit/Actors/StatScale.h"
#include "toolkit/Utilities/GearUtilities.h"
#include "toolkit/Weapons/Projectile.h"
#include "toolkit/Weapons/ProjectileLauncher.h"

class Actor2D;

namespace Gearkit::Actors {

template <class T>
class Scanner2D : public OwnableBehaviour {
public:
    int32_t MaxCount() const { return maxCount; }
    void SetMaxCount(int32_t v) { maxCount = v; }
    // A copy, nearest first when sorting.
    std::vector<T*> NearObjects() const {
        std::vector<T*> out;
        out.reserve(nearObjects.size());
        for (const auto& r : nearObjects)
            if (T* t = r.Get()) out.push_back(t);
        return out;
    }
    // The first listed object still alive, or null; no copy.
    T* FirstObject() const {
        for (const auto& r : nearObjects)
            if (T* t = r.Get()) return t;
        return nullptr;
    }
    size_t TrackedCount() const { return objectColliders.size(); }

    virtual bool IsTargetValid(T* object) { return object != nullptr; }
    virtual bool SelfCheck(T* object) { return object && &object->GetObject() == &GetObject(); }

    void OnEnable() override {
        if (!Owner()) SetOwner(GetObject().template GetComponentInParent<Actor>());
        refresh_ = StartRoutine(PeriodicRefresh());
    }
    void OnDisable() override { StopRoutine(refresh_); }
    void FixedUpdate() override { UpdateObjects(); }

    void OnTriggerEnter2D(engine::Collider2D& other) override {
        for (const auto& [obj, col] : objectColliders)
            if (col == &other) return;
        T* t = other.GetObject().template GetComponent<T>();
        if (!t || listed_.count(Key(t))) return;
        if (!IsPositionInLineOfSight(t->GetTransform().Position())) return;
        if (SelfCheck(t) || !IsTargetValid(t)) return;
        objectColliders.emplace_back(engine::Ref<T>(t), engine::Ref<engine::Collider2D>(&other));
        Append(t);
    }
    void OnTriggerExit2D(engine::Collider2D& other) override {
        for (auto it = objectColliders.begin(); it != objectColliders.end(); ++it)
            if (it->second == &other) {
                Remove(it->first);
                objectColliders.erase(it);
                return;
            }
    }

    bool IsPositionInLineOfSight(glm::vec3 p) const {
        if (lineOfSightBlockers == 0) return true;
        engine::Transform* origin = lineOfSightOrigin.Get();
        glm::vec3 o = origin ? origin->Position() : GetTransform().Position();
        const engine::Scene* scene = GetObject().GetScene();
        if (!scene) return true;
        glm::vec3 up(0.0f, 1.0f, 0.0f);
        return !Gearkit::Utilities::GearUtilities::IsLineObstructed(
            o + up, p + up, lineOfSightBlockers, *scene, engine::QueryTriggerInteraction::Ignore);
    }

    void UpdateObjects() {
        invalidObjects.clear();
        for (const auto& [ref, col] : objectColliders) {
            T* t = ref.Get();
            if (!col || !t || !IsTargetValid(t)) {
                invalidObjects.push_back(ref);
            } else if (IsPositionInLineOfSight(t->GetTransform().Position())) {
                if (!listed_.count(Key(t))) Append(t);
            } else {
                Remove(ref);
            }
        }
        for (const auto& ref : invalidObjects) {
            Remove(ref);
            objectColliders.erase(
                std::remove_if(objectColliders.begin(), objectColliders.end(),
                               [&](const auto& e) { return e.first == ref || !e.first; }),
                objectColliders.end());
        }
        // Destroyed entries read as empty; drop them from the list too.
        nearObjects.erase(std::remove_if(nearObjects.begin(), nearObjects.end(),
                                         [](const engine::Ref<T>& r) { return !r; }),
                          nearObjects.end());
        if (sortByDistance) {
            glm::vec3 me = GetTransform().Position();
            sortScratch_.clear();
            for (const auto& r : nearObjects) {
                glm::vec3 d = r->GetTransform().Position() - me;
                sortScratch_.emplace_back(glm::dot(d, d), r);
            }
            std::stable_sort(sortScratch_.begin(), sortScratch_.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            size_t keep = maxCount < 0 ? 0 : std::min(sortScratch_.size(), size_t(maxCount));
            nearObjects.clear();
            listed_.clear();
            for (size_t i = 0; i < keep; ++i) {
                nearObjects.push_back(sortScratch_[i].second);
                listed_.insert(Key(sortScratch_[i].second.Get()));
            }
        }
    }

    int32_t maxCount = 15;
    float updatePeriod = 0.1f;
    bool sortByDistance = false;
    engine::Ref<engine::Transform> lineOfSightOrigin;
    int32_t lineOfSightBlockers = 0;
    std::vector<engine::Ref<T>> nearObjects;
    std::vector<std::pair<engine::Ref<T>, engine::Ref<engine::Collider2D>>> objectColliders;
    std::vector<engine::Ref<T>> invalidObjects;

private:
    static uint64_t Key(const T* t) {
        return (uint64_t(t->HandleIndex()) << 32) | t->HandleGeneration();
    }
    void Append(T* t) {
        nearObjects.emplace_back(t);
        listed_.insert(Key(t));
    }
    void Remove(const engine::Ref<T>& ref) {
        auto it = std::find(nearObjects.begin(), nearObjects.end(), ref);
        if (it == nearObjects.end()) return;
        if (T* t = it->Get()) listed_.erase(Key(t));
        nearObjects.erase(it);
    }
    engine::Routine PeriodicRefresh() {
        for (;;) {
            UpdateObjects();
            co_await engine::WaitSeconds{updatePeriod};
        }
    }

    engine::RoutineHandle refresh_;
    std::unordered_set<uint64_t> listed_;
    std::vector<std::pair<float, engine::Ref<T>>> sortScratch_;
};

}  // namespace Gearkit::Actors

class ActorScanner2D : public Gearkit::Actors::Scanner2D<Actor2D> {
public:
    bool IsTargetValid(Actor2D* actor) override;
    bool SelfCheck(Actor2D* actor) override;

    bool aliveOnly = true;
};

class ProjectileLauncher2D : public Gearkit::Actors::ProjectileLauncher {
public:
    void ImpulseProjectile(Gearkit::Actors::Projectile* projectile) override;
};

class LauncherAutoShoot : public engine::Behaviour {
public:
    void Start() override;
    void OnEnable() override;
    void OnDestroy() override;
    void Update() override;

    // Fires at once, past the throttle.
    void OnLaunchEvent();
    void OnActorStatsUpdated();
    bool HasValidTarget(glm::vec3& p) const;
    void UpdateRotation(glm::vec3 p);
    void RandomizeAimingOffset();
    double ThrottleCooldown() const { return throttleCooldown; }

    engine::Ref<ActorScanner2D> scanner;
    engine::Ref<ProjectileLauncher2D> launcher;
    Gearkit::Actors::FloatStatScale cooldown;
    bool ownerDetectionAngle = false;
    float detectionAngle = 360.0f;
    bool updateRotation = false;
    float aimingRandomOffset = 0.0f;
    bool alwaysShoot = false;

    engine::Throttled disposable;
    double throttleCooldown = 0.0;
    bool hasScanner = false;
    float randomOffsetX = 0.0f;
    float randomOffsetY = 0.0f;

private:
    engine::Ref<engine::Component> statsSource_;
    rt::Subscription statsSub_;
    rt::Subscription preLaunchSub_;
};

class Projectile2D : public Gearkit::Actors::Projectile {
public:
    void FixedUpdate() override;
    void UpdateTrajectory() override;
    void OnTriggerEnter2D(engine::Collider2D& other) override;
    void OnCollisionEnter2D(engine::Collision2D& collision) override;
    void Contact(engine::Collider2D& other);

    engine::Ref<engine::Collider2D> collider2D;
};

namespace Gearkit::Actors {
class HomingProjectile2D : public ::Projectile2D {
public:
    void UpdateTrajectory() override;
    void Update() override;

    float destroyTargetDistance = 1.5f;
    engine::Ref<engine::Object> projectileTrail;
    float projectileTrailDestroyDelay = 2.0f;
};
}  // namespace Gearkit::Actors

class ProjectileTrailDetacher : public engine::Behaviour {
public:
    void Start() override;

    engine::Ref<engine::Object> projectileTrail;
    float projectileTrailDestroyDelay = 2.0f;
};
