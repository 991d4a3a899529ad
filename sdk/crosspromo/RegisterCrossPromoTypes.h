#pragma once
// The cross-promotion library's types for the registry: the service, its
// configuration, targets, filters, the ad-server connector and its records.
// Hand it to Startup::AfterAssembliesLoaded after the core's own libraries.

namespace Quorvane::CrossPromo {
void RegisterCrossPromoTypes();
}
