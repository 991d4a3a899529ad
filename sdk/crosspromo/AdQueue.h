#pragma once
// Queued ads and their per-placement rotations. A waterfall source hands a
// unit controller a flat list of entries; the controller keeps one rotation
// queue per placement, starts the creative downloads and hands out the next
// ad whose files are on the device and that the filter allows. The rotation
// moves on only when an impression is reported.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sdk/crosspromo/AdUnit.h"

namespace Quorvane::CrossPromo {

class AdQueue;
class CrossPromoService;

struct WaterfallEntry {
    std::string internalId;
    std::string targetPlacement;
    std::string hostAssetUrl;
    std::map<std::string, std::string> contentAssetsUrl;  // "video": the content creative
    std::string impressionUrl;
    std::string clickUrl;
    std::string displayName;
    std::string creationId;
    std::string mediaType;
    std::string appStoreProductPageId;
    std::string alternativeClickUrl;
};

// One queued ad, shared by its queue and the download requests that fill its
// local paths. The paths are written by the download manager's threads and
// read by the queue's, so they carry their own lock.
class AdData {
public:
    std::string internalIdentifier;
    std::string name;
    std::string remoteHostAssetUrl;
    std::string remoteContentAssetUrl;
    std::string impressionUrl;
    std::string clickUrl;
    std::string creationId;
    std::string mediaType;
    std::string appStoreProductPageId;
    std::string alternativeClickUrl;

    std::string LocalContentAssetUrl() const;
    std::string LocalHostAssetUrl() const;
    void SetLocalContentAssetUrl(std::string path);
    void SetLocalHostAssetUrl(std::string path);

    bool HostAssetReady() const;
    bool ContentAssetReady() const;

    // Throws the key-not-found error when the entry has no "video" content.
    static std::shared_ptr<AdData> FromEntry(const WaterfallEntry& entry);
    DisplayedAdInfo ToDisplayedAdInfo(const std::string& placement) const;
    AdFilterArgs ToFilterArgs() const;

    // The queue that holds the ad, told when one of its files failed.
    void SetOwner(std::weak_ptr<AdQueue> owner) { owner_ = std::move(owner); }
    std::shared_ptr<AdQueue> Owner() const { return owner_.lock(); }

private:
    std::weak_ptr<AdQueue> owner_;  // set before the queue is published
    mutable std::mutex pathsLock_;
    std::string localContentAssetUrl_;
    std::string localHostAssetUrl_;
};

class AdQueue {
public:
    // `requiresHost`: the unit shows nothing without a host page.
    AdQueue(std::string placementId, CrossPromoService* service, bool requiresHost = true)
        : placementId_(std::move(placementId)), service_(service), requiresHost_(requiresHost) {}

    const std::string& PlacementId() const { return placementId_; }
    // Building only: the list never changes once the queue is published.
    void Append(std::shared_ptr<AdData> ad) { queue_.push_back(std::move(ad)); }

    void StartDownloadingAssets(int adsDownloadedInAdvance);
    void QueueNextAdForDownload();
    std::shared_ptr<AdData> GetNextReadyQueueElement(bool requireHostContent,
                                                     bool requireAssetContent);
    bool IsNextAdAvailable(bool requireHostContent, bool requireAssetContent) {
        return GetNextReadyQueueElement(requireHostContent, requireAssetContent) != nullptr;
    }
    void Advance();
    // A file of one of its ads failed to download: the next pick or advance
    // runs one more prefetch step, so the ads after it still get theirs.
    // Never takes the queue's lock, so a download may fail inside a step.
    void OweStep() { stepOwed_.store(true); }

    // For tests and figures.
    size_t Size() const { return queue_.size(); }
    int CurrentAdIndex() const;
    std::vector<int> NotReadyElements() const;

private:
    bool IsReady(size_t index, bool requireHost, bool requireContent, bool record);
    // False when a file the unit needs has no address or failed to download.
    bool CanBeMadeReady(const AdData& ad) const;
    void QueueNextAdForDownloadLocked();
    void PayOwedStepLocked();

    std::string placementId_;
    CrossPromoService* service_;
    bool requiresHost_;
    std::vector<std::shared_ptr<AdData>> queue_;
    int currentAdIndex_ = 0;
    std::vector<int> notReadyElements_;
    mutable std::mutex queueLock_;
    std::atomic<bool> isAnyAdReady_{false};
    std::atomic<bool> stepOwed_{false};
};

// What the four unit controllers share.
class AdUnitControllerBase : public IAdUnitController {
public:
    explicit AdUnitControllerBase(CrossPromoService* service) : service_(service) {}

    bool IsAvailable() const override { return isAvailable_.load(); }
    void Initialize() override {}
    void Deinitialize() override {}
    virtual AdUnit SupportedAdUnit() const = 0;
    // Whether the unit shows a host page (web views) besides the content.
    virtual bool RequiresHostContent() const { return true; }
    std::shared_ptr<IAd> GetAdForPlacement(const std::string&) override { return nullptr; }
    void SetWaterfallsData(const std::vector<WaterfallEntry>& entries) override;
    bool IsAdAvailableForPlacement(const std::string& placement) override;
    void AdvanceQueue(const std::string& placement) override;

    // The placement's queue, or null.
    std::shared_ptr<AdQueue> Queue(const std::string& placement) const;
    size_t PlacementCount() const;

protected:
    using Table = std::map<std::string, std::shared_ptr<AdQueue>>;
    // The table is replaced whole, so a reader holds the one it looked at.
    std::shared_ptr<const Table> Placements() const;
    // The next ready ad of an available controller's placement, with its info.
    std::shared_ptr<AdData> NextReady(const std::string& placement, bool requireHost,
                                      bool requireContent) const;

    CrossPromoService* service_;

private:
    mutable std::mutex tableLock_;
    std::shared_ptr<const Table> placementQueues_ = std::make_shared<Table>();
    std::atomic<bool> isAvailable_{false};
};

}  // namespace Quorvane::CrossPromo
