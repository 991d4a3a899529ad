#pragma once

namespace Quorvane {

// Registers the SDK core's types with rt::TypeRegistry, in a fixed order.
// Safe to call again; the logger calls it before it first needs its output
// types.
void RegisterCoreTypes();

}  // namespace Quorvane
