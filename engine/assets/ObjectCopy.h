#pragma once
// Copies of live object trees straight from field to field through the type
// registry: the serialised fields of every component (deep for owned
// objects), references into the copied tree pointing into the copy and
// references outside it kept. No text and no YAML tree in between.

#include <unordered_map>

#include "engine/assets/ObjectData.h"
#include "runtime/core/TypeRegistry.h"

namespace engine {

class Component;
class Object;

namespace detail {

// Where each object and component of the original tree went.
class CopyMap {
public:
    void Add(const Object& original, Object& copy) { objects_[&original] = &copy; }
    void Add(const Component& original, Component& copy) { components_[&original] = &copy; }
    // The copy of `original`, or null when it lies outside the tree.
    Object* Find(const Object* original) const {
        auto it = objects_.find(original);
        return it == objects_.end() ? nullptr : it->second;
    }
    Component* Find(const Component* original) const {
        auto it = components_.find(original);
        return it == components_.end() ? nullptr : it->second;
    }

private:
    std::unordered_map<const Object*, Object*> objects_;
    std::unordered_map<const Component*, Component*> components_;
};

// Copies one value of `type`; `dst` already holds a value of that type.
void CopyValue(const rt::ValueType& type, const void* src, void* dst, const CopyMap& map);
// Copies the serialised fields of `type` (its bases included) from src to dst.
void CopyFields(const rt::TypeInfo& type, const rt::Reflected& src, rt::Reflected& dst,
                const CopyMap& map);

// Builds a copy of `original` and its descendants under `parent` (or at the
// root of build.scene). Components of unregistered types are left out with a
// warning; throws AssetError when a component cannot be added.
Object* CopyTree(const Object& original, TreeBuild& build, Transform* parent);

}  // namespace detail
}  // namespace engine
