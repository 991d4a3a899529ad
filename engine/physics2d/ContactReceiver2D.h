#pragma once
// What a behaviour implements to hear about 2D contacts: those of the
// colliders on its object, and of those riding its object's body. Stays come
// every step for every touching pair, so only behaviours that also implement
// StayReceiver2D are told of them.
//
//     class Mine : public engine::Behaviour, public engine::ContactReceiver2D {
//         void OnTriggerEnter2D(engine::Collider2D& other) override;
//     };

namespace engine {

class Collider2D;
class Collision2D;

class ContactReceiver2D {
public:
    virtual ~ContactReceiver2D() = default;
    virtual void OnTriggerEnter2D(Collider2D& other) {}
    virtual void OnTriggerExit2D(Collider2D& other) {}
    virtual void OnCollisionEnter2D(Collision2D& collision) {}
    virtual void OnCollisionExit2D(Collision2D& collision) {}
};

class StayReceiver2D {
public:
    virtual ~StayReceiver2D() = default;
    virtual void OnTriggerStay2D(Collider2D& other) {}
    virtual void OnCollisionStay2D(Collision2D& collision) {}
};

}  // namespace engine
