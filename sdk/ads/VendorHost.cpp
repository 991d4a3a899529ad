/*
 * Stays registered with the world for its own lifetime and passes the elapsed time to the vendor
 * pump at each frame's start.
 */
#include "sdk/ads/VendorHost.h"

#include "engine/core/Clock.h"
#include "vendor/Vendors.h"

namespace Vantorp::HyperCasual {

VendorHost::VendorHost(engine::World& world) : world_(world) {
    world_.AddSystem(this, -1000);
}

VendorHost::~VendorHost() { world_.RemoveSystem(this); }

void VendorHost::OnBeginFrame() {
    const engine::TimeState& t = world_.GetTime();
    // Without a clock the world's unscaled time serves instead.
    sim::Vendors::Pump(t.clock ? t.clock->Now() - t.clockStart : t.unscaledTime);
}

}  // namespace Vantorp::HyperCasual
