#pragma once
// Fires bursts of projectiles from a launch point: a stat-scaled number of
// shots with a stat-scaled impulse each, one shot per burst period, with
// events before, at and after each burst, and sub-launchers that fire
// together with it. One burst at a time.

#include <cstdint>
#include <vector>

#include "engine/assets/PersistentEvent.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "runtime/core/Event.h"
#include "toolkit/Actors/Ownable.h"
#include "toolkit/Actors/StatScale.h"

namespace Gearkit::Actors {

class ActorStatProvider;
class Projectile;

class ProjectileLauncher : public OwnableBehaviour {
public:
    void Start() override;
    void OnDestroy() override;
    void OnOwnerChanged(Actor* newOwner) override;

    // Ignored while a burst runs; otherwise starts one and then asks each
    // sub-launcher, in list order.
    virtual void LaunchProjectiles();
    // One shot of the template from the launch point; the copy, or none.
    virtual Projectile* LaunchProjectile(Projectile* templ);
    // Pushes the projectile's body along this launcher's forward axis.
    virtual void ImpulseProjectile(Projectile* projectile);

    // True exactly while a burst routine runs.
    bool IsBursting() const { return bursting_; }
    // Evaluates the burst amount and the launch impulse for the owner.
    void EvaluateScaledValues();

    Projectile* ProjectileTemplate() const { return projectileTemplate.Get(); }
    void SetProjectileTemplate(Projectile* p) { projectileTemplate = p; }
    engine::Transform* Target() const { return target.Get(); }
    void SetTarget(engine::Transform* t) { target = t; }
    int32_t BurstAmount() const { return burstAmount.Value; }
    void SetBurstAmount(int32_t v) { burstAmount.Value = v; }
    float BurstPeriod() const { return burstPeriod; }
    void SetBurstPeriod(float v) { burstPeriod = v; }
    float LaunchSpeed() const { return launchImpulseFSS.Value; }
    void SetLaunchSpeed(float v) { launchImpulseFSS.Value = v; }

    engine::Ref<Projectile> projectileTemplate;
    engine::Ref<engine::Transform> launchPos;
    engine::Ref<engine::Transform> target;
    IntStatScale burstAmount;
    float burstPeriod = 0.1f;
    FloatStatScale launchImpulseFSS;
    std::vector<engine::Ref<ProjectileLauncher>> subLaunchers;
    engine::PersistentEvent<engine::Ref<Projectile>> OnPreLaunch;
    engine::PersistentEvent<engine::Ref<Projectile>> OnLaunch;
    engine::PersistentEvent<engine::Ref<Projectile>> OnPostLaunch;

    engine::RoutineHandle routine;

private:
    engine::Routine BurstRoutine();
    void StopFollowingStats();

    bool bursting_ = false;
    // Set while the sub-launchers are asked, so launchers that list each
    // other cannot ask each other for ever.
    bool askingSubLaunchers_ = false;
    engine::Ref<ActorStatProvider> followedProvider_;
    rt::Subscription statsListener_;
};

}  // namespace Gearkit::Actors
