#pragma once
// The last impression target: reports the display of an ad that has no
// impression address of its own to the publisher's ad server, once, under the
// user's analytics and advertising-identifier consent.

#include <memory>

#include "sdk/crosspromo/AdUnit.h"
#include "sdk/crosspromo/Telk/TelkTypes.h"

namespace Quorvane::CrossPromo::Telk {

class TelkImpressionTarget : public IImpressionTarget {
public:
    TelkImpressionTarget();
    ~TelkImpressionTarget() override;
    int32_t Priority() const override { return -10; }
    void Initialize() override;
    void Deinitialize() override;
    // True once the server has accepted the event.
    rt::Task<bool> ExecuteImpression(AdUnit adUnit, const DisplayedAdInfo& adInfo) override;

    std::string StoredIdentifier() const;
    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace Quorvane::CrossPromo::Telk
