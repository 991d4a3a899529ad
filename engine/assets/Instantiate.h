#pragma once
// Copies of templates and of live objects. The whole tree is built, its
// fields set and its references resolved first; then, when the copy is
// active, Awake and OnEnable run before Instantiate returns (Start waits
// for its first frame). The copy's root is named after the original with
// "(Clone)" appended. In a copy of a live object, references into the
// copied tree point into the copy and references outside it stay.

#include <concepts>
#include <string_view>
#include <typeinfo>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/assets/DataAsset.h"
#include "engine/core/Object.h"

namespace engine {

// Under `parent` (in its scene) or at the root of the active scene. The
// template's root values are local to the parent, or world values with
// instantiateInWorldSpace.
Object& Instantiate(const Template& t, Transform* parent = nullptr,
                    bool instantiateInWorldSpace = false);
Object& Instantiate(const Template& t, glm::vec3 position, glm::quat rotation,
                    Transform* parent = nullptr);
// The template at a path under the data folder; throws AssetError.
Object& Instantiate(std::string_view templatePath, Transform* parent = nullptr);

// Without a parent the copy takes the original's world pose.
Object& Instantiate(const Object& original, Transform* parent = nullptr,
                    bool instantiateInWorldSpace = false);
Object& Instantiate(const Object& original, glm::vec3 position, glm::quat rotation,
                    Transform* parent = nullptr);

namespace detail {
// The component of `copy` standing where `c` stands on its object.
Component* MatchingComponent(const Object& copy, const Component& c);
}  // namespace detail

// Copies the component's object; returns the copy's matching component.
template <class T>
requires std::derived_from<T, Component> T& Instantiate(const T& component,
                                                        Transform* parent = nullptr,
                                                        bool instantiateInWorldSpace = false) {
    Object& copy = Instantiate(component.GetObject(), parent, instantiateInWorldSpace);
    return *static_cast<T*>(detail::MatchingComponent(copy, component));
}
template <class T>
requires std::derived_from<T, Component> T& Instantiate(const T& component, glm::vec3 position,
                                                        glm::quat rotation,
                                                        Transform* parent = nullptr) {
    Object& copy = Instantiate(component.GetObject(), position, rotation, parent);
    return *static_cast<T*>(detail::MatchingComponent(copy, component));
}

}  // namespace engine
