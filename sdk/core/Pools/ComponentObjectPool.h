#pragma once
// A pool of components of one type, all on one holder object of the pool's
// own that is named after the pool's type.

#include <string>

#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "runtime/core/TypeRegistry.h"
#include "sdk/core/Pools/ObjectPool.h"

namespace Quorvane {

template <class C>
class ComponentObjectPool {
public:
    // The holder is made in the current world.
    ComponentObjectPool()
        : holder_(&engine::World::Current()->CreateObject(HolderName())),
          pool_(
              [this]() -> engine::Ref<C> {
                  engine::Object* holder = holder_.Get();
                  return holder ? engine::Ref<C>(holder->AddComponent<C>()) : engine::Ref<C>();
              },
              [](engine::Ref<C>& c) {
                  if (C* component = c.Get()) component->GetObject().GetWorld().Destroy(*component);
              }) {}

    // "Quorvane.ComponentObjectPool`1[<component type>]Root".
    static std::string HolderName() {
        const rt::TypeInfo* type = rt::TypeRegistry::Instance().template Of<C>();
        return "Quorvane.ComponentObjectPool`1[" + (type ? type->fullName : std::string("?")) +
               "]Root";
    }

    engine::Object* Holder() const { return holder_.Get(); }
    int32_t Count() const { return pool_.Count(); }
    int32_t Active() const { return pool_.Active(); }
    int32_t Inactive() const { return pool_.Inactive(); }
    uint32_t MaximumInactiveElements() const { return pool_.MaximumInactiveElements(); }
    void SetMaximumInactiveElements(uint32_t v) { pool_.SetMaximumInactiveElements(v); }
    // Null once the holder is gone.
    C* Get() { return pool_.Get().Get(); }
    void Release(C* component) { pool_.Release(engine::Ref<C>(component)); }
    // For a component that may have been destroyed since.
    void Release(engine::Ref<C> component) { pool_.Release(component); }
    void Clear() { pool_.Clear(); }
    void Populate(int32_t count) { pool_.Populate(count); }

private:
    engine::Ref<engine::Object> holder_;
    ObjectPool<engine::Ref<C>> pool_;
};

}  // namespace Quorvane
