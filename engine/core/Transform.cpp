/*
 * Implements the transform tree. Only local position, rotation and scale are stored; world values
 * are worked out on each read by walking up parent_, with nothing cached. World setters convert
 * into the parent's space and then use the local setters, which flag the whole subtree as changed.
 * Reparenting goes through the World, and the order of root objects belongs to their Scene.
 */
#include "engine/core/Transform.h"
#include "engine/core/RegisterTypes.h"

#include <algorithm>

#include "engine/core/Debug.h"
#include "engine/core/Math.h"
#include "engine/core/World.h"

namespace engine {

namespace {
// Returns 0 for a zero divisor, so inverting through an axis scaled to 0 gives no infinity or NaN.
float SafeDiv(float a, float b) {
    return b != 0.0f ? a / b : 0.0f;
}
glm::vec3 SafeDiv(glm::vec3 a, glm::vec3 b) {
    return {SafeDiv(a.x, b.x), SafeDiv(a.y, b.y), SafeDiv(a.z, b.z)};
}
// A quaternion without a positive length, such as all zeros, becomes the identity (w comes first).
glm::quat Normalized(glm::quat q) {
    float l = glm::length(q);
    return l > 0 ? q / l : glm::quat(1, 0, 0, 0);
}
}  // namespace

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (!TryGetObject()) return;
    GetObject().GetWorld().Reparent(*this, parent, worldPositionStays);
}

Transform& Transform::Root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

// Goes down one level per name and takes the first child that matches, without backtracking: with
// two children "A", "A/B" searches only the first. Empty names are skipped, so "A//B" equals
// "A/B", and an empty path or "/" gives null.
Transform* Transform::Find(std::string_view path) const {
    const Transform* t = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (name.empty()) continue;
        const Transform* next = nullptr;
        for (Transform* c : t->children_)
            if (c->Name() == name && !c->GetObject().IsDestroyed()) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        t = next;
    }
    return t == this ? nullptr : const_cast<Transform*>(t);
}

// A transform counts as a child of itself, because the walk starts at this.
bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &ancestor) return true;
    return false;
}

size_t Transform::SiblingCount() const {
    if (parent_) return parent_->children_.size();
    Scene* s = TryGetObject() ? GetObject().GetScene() : nullptr;
    return s ? s->RootCount() : 1;
}

void Transform::SetSiblingIndex(int index) {
    if (parent_) {
        auto& c = parent_->children_;
        auto it = std::find(c.begin(), c.end(), this);
        if (it == c.end()) return;
        c.erase(it);
        // The list is one shorter after the erase, so with three children an index of 9 becomes 2,
        // the last place.
        index = std::clamp(index, 0, int(c.size()));
        c.insert(c.begin() + index, this);
        return;
    }
    if (Scene* s = TryGetObject() ? GetObject().GetScene() : nullptr)
        s->SetRootIndex(GetObject(), index);
}

// Descendants are flagged too because their world pose depends on this one. The cost grows with
// the subtree.
void Transform::MarkChanged() {
    hasChanged_ = true;
    for (Transform* c : children_) c->MarkChanged();
}

void Transform::SetLocalPosition(glm::vec3 p) {
    localPosition_ = p;
    MarkChanged();
}
void Transform::SetLocalRotation(glm::quat q) {
    localRotation_ = Normalized(q);
    MarkChanged();
}
void Transform::SetLocalScale(glm::vec3 s) {
    localScale_ = s;
    MarkChanged();
}
void Transform::SetLocalPositionAndRotation(glm::vec3 p, glm::quat q) {
    // Sets both fields before a single MarkChanged, so the subtree is walked once instead of
    // twice.
    localPosition_ = p;
    localRotation_ = Normalized(q);
    MarkChanged();
}

glm::vec3 Transform::Position() const {
    return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}
void Transform::SetPosition(glm::vec3 p) {
    SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}
glm::quat Transform::Rotation() const {
    // Normalizing at each level keeps rounding errors from building up along a deep chain.
    return parent_ ? Normalized(parent_->Rotation() * localRotation_) : localRotation_;
}
void Transform::SetRotation(glm::quat q) {
    // World rotation is parent * local, so local is inverse(parent) * world: under a parent turned
    // 30 degrees about Y, a target of 90 about Y stores 60.
    SetLocalRotation(parent_ ? glm::inverse(parent_->Rotation()) * Normalized(q) : q);
}
void Transform::SetPositionAndRotation(glm::vec3 p, glm::quat q) {
    if (parent_)
        SetLocalPositionAndRotation(parent_->InverseTransformPoint(p),
                                    glm::inverse(parent_->Rotation()) * Normalized(q));
    else
        SetLocalPositionAndRotation(p, q);
}
// Multiplies the scales per axis and ignores rotation, so it is only approximate when a rotated
// child sits under a non-uniform scale.
glm::vec3 Transform::LossyScale() const {
    return parent_ ? parent_->LossyScale() * localScale_ : localScale_;
}

glm::vec3 Transform::EulerAngles() const {
    return ToEuler(Rotation());
}
void Transform::SetEulerAngles(glm::vec3 d) {
    SetRotation(Euler(d));
}
glm::vec3 Transform::LocalEulerAngles() const {
    return ToEuler(localRotation_);
}
glm::vec3 Transform::Forward() const {
    return Rotation() * glm::vec3(0, 0, 1);
}
glm::vec3 Transform::Up() const {
    return Rotation() * glm::vec3(0, 1, 0);
}
glm::vec3 Transform::Right() const {
    return Rotation() * glm::vec3(1, 0, 0);
}

glm::vec3 Transform::TransformPoint(glm::vec3 p) const {
    // Scale, then rotate, then move, then on to the parent. With position (1,0,0), scale 2 and no
    // rotation, (3,0,0) becomes (7,0,0).
    glm::vec3 q = localPosition_ + localRotation_ * (localScale_ * p);
    return parent_ ? parent_->TransformPoint(q) : q;
}
glm::vec3 Transform::InverseTransformPoint(glm::vec3 p) const {
    // Undoes the steps in reverse, outermost parent first: in the same example 7 becomes (7 - 1) /
    // 2 = 3.
    glm::vec3 q = parent_ ? parent_->InverseTransformPoint(p) : p;
    return SafeDiv(glm::inverse(localRotation_) * (q - localPosition_), localScale_);
}
glm::vec3 Transform::TransformDirection(glm::vec3 d) const {
    // Rotation only, so scale and position have no effect; TransformVector applies scale as well,
    // but not position.
    return Rotation() * d;
}
glm::vec3 Transform::TransformVector(glm::vec3 v) const {
    glm::vec3 q = localRotation_ * (localScale_ * v);
    return parent_ ? parent_->TransformVector(q) : q;
}
glm::mat4 Transform::LocalToWorldMatrix() const {
    // The rightmost factor acts first, so the matrix matches the order used in TransformPoint.
    glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition_) *
                      glm::mat4_cast(localRotation_) * glm::scale(glm::mat4(1.0f), localScale_);
    return parent_ ? parent_->LocalToWorldMatrix() * local : local;
}

void Transform::Rotate(glm::vec3 euler, Space space) {
    glm::quat r = Euler(euler);
    // Multiplying on the right turns about the object's own axes, on the left about the world
    // axes.
    if (space == Space::Self)
        SetLocalRotation(localRotation_ * r);
    else
        SetRotation(r * Rotation());
}
void Transform::Rotate(glm::vec3 axis, float degrees, Space space) {
    glm::quat r = Quaternion::AngleAxis(degrees, axis);
    if (space == Space::Self)
        SetLocalRotation(localRotation_ * r);
    else
        SetRotation(r * Rotation());
}
void Transform::LookAt(glm::vec3 target, glm::vec3 up) {
    glm::vec3 d = target - Position();
    // A target at this very position gives no direction, so the rotation is left as it is.
    if (glm::dot(d, d) > 0) SetRotation(Quaternion::LookRotation(d, up));
}

// The fields are bound to the members themselves, not to the setters that normalize the rotation
// and call MarkChanged.
void RegisterTransform(rt::TypeRegistry& reg) {
    // Made with its object, never by name; its pose is data.
    RegisterComponent<Transform>("Engine.Transform", "Engine")
        .Base<Component>()
        .Factory(nullptr)
        .Field("localPosition", &Transform::localPosition_)
        .Field("localRotation", &Transform::localRotation_)
        .Field("localScale", &Transform::localScale_);
}

}  // namespace engine
