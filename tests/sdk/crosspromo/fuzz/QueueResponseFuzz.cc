// The ad server's queue answer read and mapped as the connector does it:
// hostile text may be refused with the reader's error, but never crashes,
// and whatever is accepted maps into well-formed entries.

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "engine/core/Debug.h"
#include "runtime/core/TypeRegistry.h"
#include "sdk/core/RegisterCoreTypes.h"
#include "sdk/crosspromo/Telk/QueueMapping.h"

namespace Telk = Quorvane::CrossPromo::Telk;

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
void CheckEntries(const std::vector<Quorvane::CrossPromo::WaterfallEntry>& entries, size_t count,
                  bool banners) {
    Check(entries.size() == count);
    for (const auto& e : entries) {
        Check(e.targetPlacement == "default");
        Check(e.contentAssetsUrl.count("video") == 1);
        Check(e.creationId == e.contentAssetsUrl.at("video"));
        if (banners) Check(e.hostAssetUrl == "https://host/banner.html");
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        engine::Debug::SetEnabled(false);  // the reader logs what it refuses
        Quorvane::RegisterCoreTypes();
        Telk::RegisterQueueRecords(rt::TypeRegistry::Instance());
        return true;
    }();
    (void)registered;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        auto response = Telk::ReadQueueResponse(text);
        if (!response) return 0;
        const auto& units = response->queueAdUnits;
        auto entries = Telk::MapQueueResponse(*response, "https://host/banner.html", size % 2 == 1);
        CheckEntries(entries.banners, units.banners.size(), true);
        CheckEntries(entries.embeddedSquares, units.embeddedSquares.size(), false);
        CheckEntries(entries.interstitials, units.interstitials.size(), false);
        CheckEntries(entries.rewarded, units.rewarded.size(), false);
    } catch (const std::exception&) {
        // Refused with an error, as the connector logs it.
    }
    return 0;
}
