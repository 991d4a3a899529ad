#pragma once
// The owner that gameplay components act for, and the distributor that hands
// one owner down to a set of components.

#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace Gearkit::Actors {

class Actor;
class OwnableDistributor;

class IOwnable {
public:
    virtual ~IOwnable() = default;
    virtual Actor* Owner() const = 0;
    virtual void SetOwner(Actor* owner) = 0;
};

class OwnableBehaviour : public engine::Behaviour, public IOwnable {
public:
    // A destroyed owner reads as none.
    Actor* Owner() const override;
    // Always runs the hook, also for the same owner.
    void SetOwner(Actor* owner) override;
    virtual void OnOwnerChanged(Actor* newOwner) {}

    // A copy of the template's object at a world pose, owned by this
    // component's owner; returns the copy's matching component.
    template <class T>
    T* SpawnWithOwnership(const T& templ, glm::vec3 position, glm::quat rotation) const;
    // The same at the parent's pose, then parented under it at local zero.
    template <class T>
    T* SpawnWithOwnership(const T& templ, engine::Transform& parent) const;

    engine::Ref<Actor> _owner;

private:
    friend class OwnableDistributor;
    static engine::Component* SpawnCopy(const engine::Component& templ, glm::vec3 position,
                                        glm::quat rotation);
};

class OwnableDistributor : public OwnableBehaviour {
public:
    void Start() override;

    // Writes this owner into each listed component and runs its hook (the
    // setter itself is not called).
    void DistributeOwnership();
    // Every ownable on this object and its active descendants except other
    // plain distributors (derived kinds stay).
    void FindAllOwnables();

    const std::vector<engine::Ref<OwnableBehaviour>>& Ownables() const { return ownables; }
    void SetOwnables(std::vector<engine::Ref<OwnableBehaviour>> list) {
        ownables = std::move(list);
    }

    bool distributeOnStart = false;
    std::vector<engine::Ref<OwnableBehaviour>> ownables;
};

template <class T>
T* OwnableBehaviour::SpawnWithOwnership(const T& templ, glm::vec3 position,
                                        glm::quat rotation) const {
    auto* copy = dynamic_cast<T*>(SpawnCopy(templ, position, rotation));
    if (copy) copy->SetOwner(Owner());
    return copy;
}

template <class T>
T* OwnableBehaviour::SpawnWithOwnership(const T& templ, engine::Transform& parent) const {
    auto* copy = dynamic_cast<T*>(SpawnCopy(templ, parent.Position(), parent.Rotation()));
    if (!copy) return nullptr;
    copy->SetOwner(Owner());
    copy->GetTransform().SetParent(&parent);
    copy->GetTransform().SetLocalPosition(glm::vec3(0.0f));
    return copy;
}

}  // namespace Gearkit::Actors
