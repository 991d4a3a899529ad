/*
 * Fires bursts through a coroutine that spawns, pushes and initialises one projectile per period.
 * Shot count and impulse come from stat-scaled values, evaluated at Start, on a change of owner
 * and when the followed stat provider reports an update. LaunchProjectiles starts the routine and
 * then the sub-launchers; bursting_ refuses a second burst meanwhile, and askingSubLaunchers_
 * breaks circles of launchers. OnDestroy takes the stats listener back.
 */
#include "toolkit/Weapons/ProjectileLauncher.h"

#include "engine/core/Debug.h"
#include "engine/physics3d/Rigidbody.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/Actors/ActorStatProvider.h"
#include "toolkit/RegisterTypes.h"
#include "toolkit/Weapons/Projectile.h"

namespace Gearkit::Actors {

void ProjectileLauncher::Start() {
    // Done before the provider is looked up, so a launcher without one still has its values
    // evaluated.
    EvaluateScaledValues();
    Actor* owner = Owner();
    ActorStatProvider* provider = owner ? owner->StatProvider() : nullptr;
    if (!provider) {
        engine::Debug::LogWarning("[ProjectileLauncher] " + GetObject().Name() +
                                      ": the owner has no stat provider to follow",
                                  &GetObject());
        return;
    }
    // Dropped when this launcher goes (OnDestroy); the handle guards the
    // window in between.
    followedProvider_ = provider;
    engine::Ref<ProjectileLauncher> self(this);
    statsListener_ = provider->ActorStatsUpdated.AddListener([self] {
        if (ProjectileLauncher* l = self.Get()) l->EvaluateScaledValues();
    });
}

void ProjectileLauncher::OnDestroy() {
    StopFollowingStats();
}

// Does no harm when nothing is followed or when called twice: the handle is then empty and no
// listener is removed.
void ProjectileLauncher::StopFollowingStats() {
    if (ActorStatProvider* provider = followedProvider_.Get())
        provider->ActorStatsUpdated.RemoveListener(statsListener_);
    followedProvider_.Reset();
    statsListener_ = {};
}

void ProjectileLauncher::OnOwnerChanged(Actor* newOwner) {
    EvaluateScaledValues();
}

void ProjectileLauncher::EvaluateScaledValues() {
    // May be null; it is passed on to both evaluations as it is.
    Actor* owner = Owner();
    burstAmount.Evaluate(owner);
    launchImpulseFSS.Evaluate(owner);
}

void ProjectileLauncher::LaunchProjectiles() {
    // Both flags are needed. If A and B list each other, A asks B and B asks A, which returns
    // here. bursting_ alone would not stop them when a burst has no shots, because such a routine
    // ends without waiting.
    if (bursting_ || askingSubLaunchers_) return;
    routine = StartRoutine(BurstRoutine());
    askingSubLaunchers_ = true;
    // A snapshot: a launch may change the list.
    auto subs = subLaunchers;
    // Launchers that no longer exist are skipped.
    for (const auto& ref : subs)
        if (ProjectileLauncher* sub = ref.Get()) sub->LaunchProjectiles();
    askingSubLaunchers_ = false;
}

engine::Routine ProjectileLauncher::BurstRoutine() {
    // Held for exactly as long as this routine runs: also when it ends in its
    // first step, and when the engine stops it.
    struct Guard {
        // A handle, because the routine's frame may be torn down after the launcher itself.
        engine::Ref<ProjectileLauncher> launcher;
        ~Guard() {
            if (ProjectileLauncher* l = launcher.Get()) l->bursting_ = false;
        }
    } guard{engine::Ref<ProjectileLauncher>(this)};
    // Set only once the guard exists, so every way out of the routine clears it.
    bursting_ = true;

    // The period is read once: a change during a burst applies from the next one.
    engine::WaitSeconds wait{burstPeriod};
    OnPreLaunch.Invoke(projectileTemplate);
    // The amount is read again before each shot, so a stat update can lengthen or shorten a
    // running burst. The wait also follows the last shot: 3 shots at a period of 0.1 s leave at
    // about 0, 0.1 and 0.2 s, and OnPostLaunch comes at about 0.3 s. With an amount of 0 or less,
    // only the two outer events fire.
    for (int32_t i = 0; i < burstAmount.Value; ++i) {
        LaunchProjectile(projectileTemplate.Get());
        co_await wait;
    }
    // Not reached when the routine is stopped early, so listeners cannot count on it to follow
    // each OnPreLaunch.
    OnPostLaunch.Invoke(projectileTemplate);
}

Projectile* ProjectileLauncher::LaunchProjectile(Projectile* templ) {
    engine::Transform* point = launchPos.Get();
    // Returning none does not end a burst: the routine ignores the result and goes on to its next
    // shot.
    if (!templ || !point) {
        engine::Debug::LogError("[ProjectileLauncher] " + GetObject().Name() +
                                    " needs a projectile template and a launch point",
                                &GetObject());
        return nullptr;
    }
    Projectile* copy = SpawnWithOwnership(*templ, point->Position(), point->Rotation());
    if (!copy) return nullptr;
    // The order is visible to overrides: the push comes before Init, and Init runs before the
    // target is set. OnLaunch comes last, so its listeners get a projectile with launcher and
    // target in place.
    ImpulseProjectile(copy);
    copy->Init(this);
    engine::Transform* aim = target.Get();
    // The position is copied at launch; a target that moves later does not change it. Without a
    // target the point is (0, 1, 0).
    copy->SetTarget(aim ? aim->Position() : glm::vec3(0.0f, 1.0f, 0.0f));
    OnLaunch.Invoke(copy);
    return copy;
}

void ProjectileLauncher::ImpulseProjectile(Projectile* projectile) {
    if (!projectile) return;
    // The push follows the launcher's own forward axis, while the copy's rotation comes from the
    // launch point, so the two can differ. A projectile without a 3D body gets no push here.
    if (engine::Rigidbody* body = projectile->RigidBody())
        body->AddForce(GetTransform().Forward() * launchImpulseFSS.Value,
                       engine::ForceMode::Impulse);
}

}  // namespace Gearkit::Actors

namespace Gearkit {

void RegisterProjectileLauncher(rt::TypeRegistry& reg) {
    using namespace Actors;
    constexpr const char* kModule = "Gearkit";
    // LaunchProjectiles is registered by name next to the fields, so it can be reached through the
    // type registry.
    engine::RegisterComponent<ProjectileLauncher>("Gearkit.Actors.ProjectileLauncher", kModule)
        .Base<OwnableBehaviour>()
        .Field("projectileTemplate", &ProjectileLauncher::projectileTemplate)
        .Field("launchPos", &ProjectileLauncher::launchPos)
        .Field("target", &ProjectileLauncher::target)
        .Field("burstAmount", &ProjectileLauncher::burstAmount)
        .Field("burstPeriod", &ProjectileLauncher::burstPeriod)
        .Field("launchImpulseFSS", &ProjectileLauncher::launchImpulseFSS)
        .Field("subLaunchers", &ProjectileLauncher::subLaunchers)
        .Field("OnPreLaunch", &ProjectileLauncher::OnPreLaunch)
        .Field("OnLaunch", &ProjectileLauncher::OnLaunch)
        .Field("OnPostLaunch", &ProjectileLauncher::OnPostLaunch)
        .Method("LaunchProjectiles", &ProjectileLauncher::LaunchProjectiles);
}

}  // namespace Gearkit
