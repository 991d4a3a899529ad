#pragma once

namespace rt {
class TypeRegistry;
}

namespace Quorvane::Assets {

// The assets service, its configuration and its cache record, in that order.
void RegisterAssetsTypes(rt::TypeRegistry& registry);
// The library's registration call: the core's types first, then the above.
// Idempotent.
void RegisterAssetsServiceTypes();

}  // namespace Quorvane::Assets
