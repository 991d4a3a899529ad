/*
 * Turns 2D trigger and collision callbacks into the toolkit hit box's enter and exit calls, and
 * reports a hit point for each entry the toolkit accepts.
 */
#include "game/HitBox2D.h"

#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Collision2D.h"

using Gearkit::Actors::Damageable;

void HitBox2D::Awake() {
    HitBox::Awake();
    col2D = GetComponent<engine::Collider2D>();
}

void HitBox2D::Entered(engine::Collider2D& other) {
    engine::Ref<Damageable> target;
    if (!OtherEntered(other.GetObject(), target)) return;
    glm::vec3 pos = GetTransform().Position();
    // The reported point is the spot on the other collider nearest this object's position, with z
    // set to 0.
    glm::vec2 hit = other.ClosestPoint(glm::vec2(pos.x, pos.y));
    onHitPosition.Invoke(glm::vec3(hit, 0.0f));
}

void HitBox2D::OnTriggerEnter2D(engine::Collider2D& other) {
    Entered(other);
}
void HitBox2D::OnTriggerExit2D(engine::Collider2D& other) {
    OtherExited(other.GetObject());
}
void HitBox2D::OnCollisionEnter2D(engine::Collision2D& c) {
    if (c.Collider()) Entered(*c.Collider());
}
void HitBox2D::OnCollisionExit2D(engine::Collision2D& c) {
    if (c.Collider()) OtherExited(c.Collider()->GetObject());
}
