#pragma once

namespace rt {

// Common polymorphic root of every type the registry can create by name.
class Reflected {
public:
    virtual ~Reflected() = default;
};

}  // namespace rt
