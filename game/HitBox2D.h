#pragma once
// The toolkit hit box on 2D contacts: damage on a trigger entry or a
// collision beginning, periodic hits while inside, no knock-back. The rules
// are the toolkit's, against the other party's object.

#include "engine/core/Ref.h"
#include "engine/physics2d/ContactReceiver2D.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/Actors/HitBox.h"

namespace engine {
class Collider2D;
class Collision2D;
}  // namespace engine

class HitBox2D : public Gearkit::Actors::HitBox, public engine::ContactReceiver2D {
public:
    void Awake() override;
    void OnTriggerEnter2D(engine::Collider2D& other) override;
    void OnTriggerExit2D(engine::Collider2D& other) override;
    void OnCollisionEnter2D(engine::Collision2D& collision) override;
    void OnCollisionExit2D(engine::Collision2D& collision) override;

    void Entered(engine::Collider2D& other);

    engine::Ref<engine::Collider2D> col2D;
};
