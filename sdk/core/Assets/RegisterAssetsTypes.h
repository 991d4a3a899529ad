#pragma once

namespace rt {
class TypeRegistry;
}

namespace Quorvane::Assets {

// The assets service, its configuration and its cache record, in that order.
void RegisterAssetsTypes(rt::TypeRegistry& registry);

}  // namespace Quorvane::Assets
