#pragma once

namespace rt {

// Common polymorphic root of every type the registry can create by name.
class Object {
public:
    virtual ~Object() = default;
};

}  // namespace rt
