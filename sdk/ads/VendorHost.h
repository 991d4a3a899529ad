#pragma once
// Moves the stand-in SDKs' time lines with the engine's real-time clock, once
// per frame before anything else runs, so that their callbacks join the frame
// like those of the SDKs they stand for. One per world that runs the SDK.

#include "engine/core/World.h"

namespace Vantorp::HyperCasual {

class VendorHost final : public engine::ISystem {
public:
    explicit VendorHost(engine::World& world);
    ~VendorHost() override;
    VendorHost(const VendorHost&) = delete;
    VendorHost& operator=(const VendorHost&) = delete;

    void OnBeginFrame() override;

private:
    engine::World& world_;
};

}  // namespace Vantorp::HyperCasual
