#pragma once
// The ad server's queue answer: its records for the registry, reading it, and
// turning each unit's ads into waterfall entries. Kept apart from the
// connector so that it can be checked on its own (the fuzz target).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/TypeRegistry.h"
#include "sdk/crosspromo/AdQueue.h"
#include "sdk/crosspromo/Telk/TelkTypes.h"

namespace Quorvane::CrossPromo::Telk {

// The request and answer records (not the configuration node).
void RegisterQueueRecords(rt::TypeRegistry& registry);

// Null for blank text; malformed JSON throws the reader's error. Members of
// the wrong kind are left empty.
std::shared_ptr<QueueResponse> ReadQueueResponse(std::string_view text);

struct QueueEntries {
    std::vector<WaterfallEntry> banners, embeddedSquares, interstitials, rewarded;
};
// Every entry at the placement "default" with its "video" content; banners
// take the host page given and, when wide, the large creative.
QueueEntries MapQueueResponse(const QueueResponse& response, const std::string& bannerHost,
                              bool wideBanners);

}  // namespace Quorvane::CrossPromo::Telk
