#pragma once
// Position, rotation and scale of an object, and its place in the hierarchy.
// World values are composed from the parents on request.

#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

// Math.h describes the glm types to the registry; every field user must see it.
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

enum class Space { World, Self };

class Transform : public Component {
public:
    Transform* Parent() const { return parent_; }
    // Refused (error logged) for a parent inside this subtree or one being
    // destroyed. With worldPositionStays the world pose is kept, else the
    // local values are.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform& Root();
    size_t ChildCount() const { return children_.size(); }
    Transform* GetChild(size_t index) const {
        return index < children_.size() ? children_[index] : nullptr;
    }
    const std::vector<Transform*>& Children() const { return children_; }
    // A child by name, or a path of names separated by '/'.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform& ancestor) const;  // true for itself too
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(int(SiblingCount()) - 1); }

    glm::vec3 LocalPosition() const { return localPosition_; }
    void SetLocalPosition(glm::vec3 p);
    glm::quat LocalRotation() const { return localRotation_; }
    void SetLocalRotation(glm::quat q);
    glm::vec3 LocalScale() const { return localScale_; }
    void SetLocalScale(glm::vec3 s);
    void SetLocalPositionAndRotation(glm::vec3 p, glm::quat q);

    glm::vec3 Position() const;
    void SetPosition(glm::vec3 p);
    glm::quat Rotation() const;
    void SetRotation(glm::quat q);
    void SetPositionAndRotation(glm::vec3 p, glm::quat q);
    glm::vec3 LossyScale() const;

    // Engine-convention Euler angles in degrees, each in [0, 360).
    glm::vec3 EulerAngles() const;
    void SetEulerAngles(glm::vec3 degrees);
    glm::vec3 LocalEulerAngles() const;

    glm::vec3 Forward() const;  // world +z of this transform
    glm::vec3 Up() const;
    glm::vec3 Right() const;

    glm::vec3 TransformPoint(glm::vec3 p) const;
    glm::vec3 InverseTransformPoint(glm::vec3 p) const;
    glm::vec3 TransformDirection(glm::vec3 d) const;  // rotation only
    glm::vec3 TransformVector(glm::vec3 v) const;  // rotation and scale
    glm::mat4 LocalToWorldMatrix() const;

    void Rotate(glm::vec3 eulerDegrees, Space space = Space::Self);
    void Rotate(glm::vec3 axis, float degrees, Space space = Space::Self);
    void LookAt(glm::vec3 worldTarget, glm::vec3 worldUp = glm::vec3(0, 1, 0));

    // Set by any change of this transform's or an ancestor's pose or parent;
    // cleared only by its user (e.g. a physics system after syncing).
    bool HasChanged() const { return hasChanged_; }

private:
    friend class World;
    friend void RegisterTransform(rt::TypeRegistry& reg);
    void MarkChanged();
    size_t SiblingCount() const;

    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
    bool hasChanged_ = true;
};

}  // namespace engine
