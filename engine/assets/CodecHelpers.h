#pragma once
// What the value readers share: naming a node's kind, and failing with
// "expected X, got Y" at the node.

#include <yaml-cpp/yaml.h>

#include <string>

#include "engine/assets/ValueCodec.h"

namespace engine::detail {

const char* KindOf(const YAML::Node& n);
// The scalar quoted (cut and escaped for messages), or the node's kind.
std::string Quote(const YAML::Node& n);
[[noreturn]] void WrongKind(const YAML::Node& n, const std::string& expected, ReadContext& ctx);
const std::string& ScalarOf(const YAML::Node& n, const std::string& expected, ReadContext& ctx);
double ReadNumber(const YAML::Node& n, ReadContext& ctx);

}  // namespace engine::detail
