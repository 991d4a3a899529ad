#pragma once

namespace Quorvane {

// Registers the service contracts, the configuration types and the component
// host with rt::TypeRegistry, in a fixed order (the order services are
// discovered in). Registers the core's types first; safe to call again.
void RegisterServiceTypes();

}  // namespace Quorvane
