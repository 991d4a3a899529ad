#pragma once
// Where the ads subsystem reads its settings: a function from key to text,
// the empty string meaning "not set". By default the facade's parameters;
// tests and tools may give their own.

#include <functional>
#include <string>

namespace Vantorp::HyperCasual {

using ParameterReader = std::function<std::string(const std::string& key)>;

}  // namespace Vantorp::HyperCasual
