#pragma once

#include <string>

namespace rt {

// The text form of a value in composite formatting and logging; what the
// platform's ToString override was. Types without it format as their
// registered full name.
class Formattable {
public:
    virtual ~Formattable() = default;
    virtual std::string ToString() const = 0;
};

}  // namespace rt
