#pragma once
// Shared pieces of the combat tests: templates kept under an inactive holder
// (so they never run, while their copies do) and a projectile template.

#include <string>

#include "ToolkitTestSupport.h"
#include "engine/physics3d/Collider.h"
#include "engine/physics3d/Rigidbody.h"
#include "toolkit/Weapons/Projectile.h"
#include "toolkit/Weapons/ProjectileLauncher.h"

namespace toolkit_test {

class CombatTest : public ToolkitTest {
protected:
    CombatTest() {
        templates = &hw.GetWorld().CreateObject("Templates");
        templates->SetActive(false);
    }

    // An object under the inactive holder: active itself, so copies are.
    engine::Object& MakeTemplate(const std::string& name) {
        engine::Object& o = hw.GetWorld().CreateObject(name);
        o.GetTransform().SetParent(&templates->GetTransform(), false);
        return o;
    }

    // A bullet on a body without gravity; lives `ttl` seconds.
    Gearkit::Actors::Projectile* MakeBulletTemplate(float ttl = 1.0f) {
        engine::Object& o = MakeTemplate("Bullet");
        auto* body = o.AddComponent<engine::Rigidbody>();
        body->SetUseGravity(false);
        o.AddComponent<engine::SphereCollider>()->SetRadius(0.1f);
        auto* p = o.AddComponent<Gearkit::Actors::Projectile>();
        p->rb = body;
        p->timeToLive = ttl;
        return p;
    }

    // A launcher on its own object with a muzzle child, owned by `owner`.
    Gearkit::Actors::ProjectileLauncher* MakeLauncher(Gearkit::Actors::Actor* owner,
                                                      Gearkit::Actors::Projectile* bullet,
                                                      int burst, float period) {
        engine::Object& o = hw.GetWorld().CreateObject("Launcher");
        engine::Object& muzzle = hw.GetWorld().CreateObject("Muzzle");
        muzzle.GetTransform().SetParent(&o.GetTransform(), false);
        muzzle.GetTransform().SetLocalPosition(glm::vec3(0, 0, 1));
        auto* l = o.AddComponent<Gearkit::Actors::ProjectileLauncher>();
        l->launchPos = &muzzle.GetTransform();
        l->projectileTemplate = bullet;
        l->burstAmount.Value = burst;
        l->burstPeriod = period;
        l->_owner = owner;
        return l;
    }

    size_t CountNamed(const std::string& name) {
        size_t n = 0;
        for (engine::Object* o : hw.GetWorld().LiveObjects(true))
            if (o->Name() == name && !o->IsDestroyed()) ++n;
        return n;
    }

    double Now() { return hw.GetWorld().GetTime().time; }

    engine::Object* templates = nullptr;
};

}  // namespace toolkit_test
