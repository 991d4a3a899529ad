/*
 * Stores the owner of a component and lets a distributor pass its own owner on to a list of them.
 * Both ways write _owner first and then run OnOwnerChanged, so a hook can rely on Owner(). A
 * distributor has no hook of its own: after its owner changes, DistributeOwnership must be called
 * again to pass the new one on.
 */
#include "toolkit/Actors/Ownable.h"

#include <typeinfo>

#include "engine/assets/Instantiate.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/RegisterTypes.h"

namespace Gearkit::Actors {

Actor* OwnableBehaviour::Owner() const {
    return _owner.Get();
}

void OwnableBehaviour::SetOwner(Actor* owner) {
    _owner = owner;
    OnOwnerChanged(owner);
}

engine::Component* OwnableBehaviour::SpawnCopy(const engine::Component& templ, glm::vec3 position,
                                               glm::quat rotation) {
    engine::Object& copy = engine::Instantiate(templ.GetObject(), position, rotation);
    return engine::detail::MatchingComponent(copy, templ);
}

void OwnableDistributor::Start() {
    if (distributeOnStart) DistributeOwnership();
}

void OwnableDistributor::DistributeOwnership() {
    // Read once, so the whole pass hands out the same owner even if a hook changes this one. No
    // owner is passed on as well.
    Actor* owner = Owner();
    // A snapshot: a hook may change the list.
    auto list = ownables;
    for (const auto& entry : list) {
        OwnableBehaviour* ownable = entry.Get();
        if (!ownable) continue;
        ownable->_owner = owner;
        ownable->OnOwnerChanged(owner);
    }
}

void OwnableDistributor::FindAllOwnables() {
    ownables.clear();
    // The exact type is compared, which also keeps this distributor out of its own list when it is
    // a plain one.
    for (OwnableBehaviour* o : GetComponentsInChildren<OwnableBehaviour>(false))
        if (typeid(*o) != typeid(OwnableDistributor)) ownables.emplace_back(o);
}

}  // namespace Gearkit::Actors

namespace Gearkit {

void RegisterOwnable(rt::TypeRegistry& reg) {
    using namespace Actors;
    constexpr const char* kModule = "Gearkit";
    reg.Register<IOwnable>("Gearkit.Actors.IOwnable", kModule).AsInterface();
    // As a registered field, _owner can be filled from data without SetOwner, so no hook runs
    // then.
    engine::RegisterComponent<OwnableBehaviour>("Gearkit.Actors.OwnableBehaviour", kModule)
        .Base<engine::Behaviour>()
        .Interface<IOwnable>()
        .Field("_owner", &OwnableBehaviour::_owner);
    engine::RegisterComponent<OwnableDistributor>("Gearkit.Actors.OwnableDistributor", kModule)
        .Base<OwnableBehaviour>()
        .Field("distributeOnStart", &OwnableDistributor::distributeOnStart)
        .Field("ownables", &OwnableDistributor::ownables)
        .Method("DistributeOwnership", &OwnableDistributor::DistributeOwnership)
        .Method("FindAllOwnables", &OwnableDistributor::FindAllOwnables);
}

}  // namespace Gearkit
