#pragma once
// What a behaviour implements to hear about 3D contacts: those of the
// colliders on its object, and of those riding its object's body. Stays come
// every step for every touching pair, so only behaviours that also implement
// StayReceiver are told of them.

namespace engine {

class Collider;
class Collision;

class ContactReceiver {
public:
    virtual ~ContactReceiver() = default;
    virtual void OnTriggerEnter(Collider& other) {}
    virtual void OnTriggerExit(Collider& other) {}
    virtual void OnCollisionEnter(Collision& collision) {}
    virtual void OnCollisionExit(Collision& collision) {}
};

class StayReceiver {
public:
    virtual ~StayReceiver() = default;
    virtual void OnTriggerStay(Collider& other) {}
    virtual void OnCollisionStay(Collision& collision) {}
};

}  // namespace engine
