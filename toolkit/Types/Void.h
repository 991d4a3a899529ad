#pragma once

namespace Gearkit::Types {

// The value of a variable that only signals; carries nothing.
class Void {
public:
    friend bool operator==(const Void&, const Void&) { return true; }
};

}  // namespace Gearkit::Types
