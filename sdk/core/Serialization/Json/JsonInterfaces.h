#pragma once
// Hooks a type can implement to take part in JSON its own way.

#include <memory>
#include <string_view>

#include "sdk/core/PropertyTree.h"

namespace rt {
class Object;
}

namespace Quorvane::Serialization::Json {

// A type that writes itself as a tree and fills itself from one.
class ICustomJsonSerialization {
public:
    virtual ~ICustomJsonSerialization() = default;
    virtual std::shared_ptr<PropertyTree> Serialize() const = 0;
    virtual void Deserialize(const std::shared_ptr<PropertyTree>& tree) = 0;
};

// Told once its fields are filled from JSON (sender is always null).
class IDeserializationCallback {
public:
    virtual ~IDeserializationCallback() = default;
    virtual void OnDeserialization(const rt::Reflected* sender) = 0;
};

}  // namespace Quorvane::Serialization::Json

namespace Quorvane {

// A root object whose values the writer may take from generic data: a tree
// per path, in which an object is a tree with a "core_InstanceType" leaf and
// one subtree per field, and a scalar a tree with a "core_InstanceValue" leaf.
class IGenericDataProvider {
public:
    virtual ~IGenericDataProvider() = default;
    virtual std::shared_ptr<PropertyTree> GenericData() const = 0;
    virtual void MarkDirty() = 0;
    virtual void UpdateIfDirty() = 0;
    virtual std::shared_ptr<PropertyTree> GetGenericData(std::string_view path) const = 0;
    virtual std::shared_ptr<PropertyTree> GetOrCreateGenericData(std::string_view path) = 0;
};

}  // namespace Quorvane
