/*
 * Fires a projectile launcher at a named effect target of the subject. The launcher is either
 * copied from a template for this one execution or looked up on the target itself; both paths then
 * share the overrides and the launch. Owner and overrides are written before the launch so that
 * the burst starts with them. A copy is removed as soon as none of its launchers is bursting,
 * while a launcher found on the target stays.
 */
#include "toolkit/Effects/EffectShootProjectile.h"

#include "engine/assets/Instantiate.h"
#include "engine/core/Debug.h"
#include "engine/core/Timers.h"
#include "engine/core/World.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/RegisterTypes.h"
#include "toolkit/Weapons/Projectile.h"
#include "toolkit/Weapons/ProjectileLauncher.h"
#include "toolkit/Weapons/TemplateInstances.h"

namespace Gearkit::Actors {
namespace {

// True while the launcher or one of the launchers below it still fires.
bool AnyBursting(const engine::Object& root) {
    for (ProjectileLauncher* l : root.GetComponentsInChildren<ProjectileLauncher>(true))
        if (l->IsBursting()) return true;
    return false;
}

// A launcher copied for one execution goes once its burst is over; kept, one
// would pile up (with its stats subscription) on every execution.
void DestroyAfterBurst(engine::Object& copy) {
    if (!AnyBursting(copy)) {
        engine::Destroy(copy);
        return;
    }
    // The callback runs in later frames, when something else may already have destroyed the copy,
    // so it holds a Ref and tests it each time instead of capturing the reference.
    engine::Ref<engine::Object> ref(copy);
    engine::Timers::EveryFrame([ref] {
        engine::Object* o = ref.Get();
        if (o && !AnyBursting(*o)) engine::Destroy(*o);
    }).AddTo(copy);
}

}  // namespace

void EffectShootProjectile::ExecuteEffect(Actor* subject) {
    if (!subject) return;
    engine::Transform* point = subject->FindEffectTargetWithName(launcherName);
    if (!point) return;

    ProjectileLauncher* launcher = nullptr;
    engine::Object* copy = nullptr;
    // The target is needed on both paths: here it only gives position and rotation, otherwise it
    // must carry the launcher itself.
    if (launcherTemplate) {
        copy = &engine::Instantiate(*launcherTemplate, point->Position(), point->Rotation());
        launcher = copy->GetComponent<ProjectileLauncher>();
        if (!launcher) {
            engine::Debug::LogError("[EffectShootProjectile] " + Name() +
                                    ": the launcher template has no ProjectileLauncher");
            engine::Destroy(*copy);
            return;
        }
        launcher->_owner = subject;
        launcher->OnOwnerChanged(subject);
    } else {
        launcher = point->GetObject().GetComponent<ProjectileLauncher>();
        if (!launcher) return;
    }

    // A projectile template without a Projectile is logged but does not stop the launch; the
    // launcher then fires with the projectile it already has.
    if (projectileTemplate) {
        if (auto* p = TemplateInstance<Projectile>(*projectileTemplate))
            launcher->SetProjectileTemplate(p);
        else
            engine::Debug::LogError("[EffectShootProjectile] " + Name() +
                                    ": the projectile template has no Projectile");
    }
    // Values outside an override's range leave the launcher's own setting: burst 0 changes
    // nothing, while speed 0 does set the impulse to 0. On a launcher found on the target the
    // written values remain after this execution.
    if (burst > 0) launcher->burstAmount.Value = burst;
    if (burstInterval > 0.0f) launcher->burstPeriod = burstInterval;
    if (speed >= 0.0f) launcher->launchImpulseFSS.Value = speed;

    launcher->LaunchProjectiles();
    if (copy) DestroyAfterBurst(*copy);
}

}  // namespace Gearkit::Actors

namespace Gearkit {

void RegisterEffectShootProjectile(rt::TypeRegistry& reg) {
    using namespace Actors;
    constexpr const char* kModule = "Gearkit";
    reg.Register<EffectShootProjectile>("Gearkit.Actors.EffectShootProjectile", kModule)
        .Base<EffectBase>()
        .Field("launcherTemplate", &EffectShootProjectile::launcherTemplate)
        .Field("launcherName", &EffectShootProjectile::launcherName)
        .Field("projectileTemplate", &EffectShootProjectile::projectileTemplate)
        .Field("speed", &EffectShootProjectile::speed)
        .Field("burst", &EffectShootProjectile::burst)
        .Field("burstInterval", &EffectShootProjectile::burstInterval);
}

}  // namespace Gearkit
