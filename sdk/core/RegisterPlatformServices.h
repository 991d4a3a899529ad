#pragma once
// Registers the platform services of the SDK core (consent and its views,
// application metadata, analytics, remote configuration, crash reports, the
// advertising identifier) and the simulated device classes they call.
// Idempotent; after the core's own types.

namespace Quorvane {
void RegisterPlatformServiceTypes();
}
