/*
 * Turns waterfall entries into one ad rotation per placement, prefetches the ads' files and picks
 * the next ad that can be shown. SetWaterfallsData builds a whole table of queues, swaps it in
 * under tableLock_ and then starts the first downloads. A pick runs from NextReady to
 * GetNextReadyQueueElement, which prefers ads passed over earlier and otherwise walks on from
 * currentAdIndex_; AdvanceQueue moves that index and runs one more prefetch step. queueLock_
 * guards a queue's index and not-ready list, so IsReady and the methods ending in Locked expect
 * the caller to hold it.
 */
#include "sdk/crosspromo/AdQueue.h"

#include <algorithm>

#include "runtime/core/Exceptions.h"
#include "sdk/core/Exceptions.h"
#include "sdk/core/Log.h"
#include "sdk/crosspromo/AssetsDownloadManager.h"
#include "sdk/crosspromo/CrossPromoService.h"

namespace Quorvane::CrossPromo {

std::string AdData::LocalContentAssetUrl() const {
    // The string is copied under the lock; a reference would let the caller read it while a
    // download thread replaces it.
    std::lock_guard lock(pathsLock_);
    return localContentAssetUrl_;
}
std::string AdData::LocalHostAssetUrl() const {
    std::lock_guard lock(pathsLock_);
    return localHostAssetUrl_;
}
void AdData::SetLocalContentAssetUrl(std::string path) {
    std::lock_guard lock(pathsLock_);
    localContentAssetUrl_ = std::move(path);
}
void AdData::SetLocalHostAssetUrl(std::string path) {
    std::lock_guard lock(pathsLock_);
    localHostAssetUrl_ = std::move(path);
}
bool AdData::HostAssetReady() const {
    // No host address means nothing to fetch, so the ad counts as ready; IsReady checks separately
    // whether the caller can do without a host.
    return remoteHostAssetUrl.empty() || !LocalHostAssetUrl().empty();
}
bool AdData::ContentAssetReady() const {
    return remoteContentAssetUrl.empty() || !LocalContentAssetUrl().empty();
}

std::shared_ptr<AdData> AdData::FromEntry(const WaterfallEntry& e) {
    auto video = e.contentAssetsUrl.find("video");
    if (video == e.contentAssetsUrl.end())
        throw rt::KeyNotFoundException("The given key 'video' was not present in the dictionary.");
    auto ad = std::make_shared<AdData>();
    ad->internalIdentifier = e.internalId;
    ad->name = e.displayName;
    ad->remoteHostAssetUrl = e.hostAssetUrl;
    ad->remoteContentAssetUrl = video->second;
    ad->impressionUrl = e.impressionUrl;
    ad->clickUrl = e.clickUrl;
    ad->creationId = e.creationId;
    ad->mediaType = e.mediaType;
    ad->appStoreProductPageId = e.appStoreProductPageId;
    ad->alternativeClickUrl = e.alternativeClickUrl;
    return ad;
}

DisplayedAdInfo AdData::ToDisplayedAdInfo(const std::string& placement) const {
    // Filled by position in the order of DisplayedAdInfo's fields. All are strings, so a swapped
    // pair would still compile.
    return {placement,     creationId, internalIdentifier, name,
            clickUrl,      impressionUrl, mediaType,       appStoreProductPageId,
            alternativeClickUrl};
}

AdFilterArgs AdData::ToFilterArgs() const {
    return {internalIdentifier, internalIdentifier, {}, {}, name};
}

void AdQueue::StartDownloadingAssets(int adsDownloadedInAdvance) {
    Log::InfoFormat("[CP] Starting assets prewarm for placement {0}", placementId_);
    size_t length;
    {
        // The lock must end with this block, because QueueNextAdForDownload takes the same
        // non-recursive mutex.
        std::lock_guard lock(queueLock_);
        length = queue_.size();
    }
    // With 2 in advance, 5 ads give two steps and 1 ad gives one. A negative setting becomes 0
    // before the cast, which would otherwise make it a huge count.
    size_t n = std::min<size_t>(size_t(std::max(0, adsDownloadedInAdvance)), length);
    for (size_t i = 0; i < n; ++i) QueueNextAdForDownload();
}

void AdQueue::QueueNextAdForDownload() {
    std::lock_guard lock(queueLock_);
    QueueNextAdForDownloadLocked();
}

bool AdQueue::CanBeMadeReady(const AdData& ad) const {
    if (ad.remoteContentAssetUrl.empty() || (requiresHost_ && ad.remoteHostAssetUrl.empty()))
        return false;
    const auto& downloads = service_->AssetsDownloadManager();
    return !downloads.HasFailed(ad.remoteContentAssetUrl) &&
           !downloads.HasFailed(ad.remoteHostAssetUrl);
}

// Queues the missing files of the first ad, in list order, that has a file
// neither on the device nor waiting. An ad that can never be shown is passed
// over like one the filter refuses: one bad entry from the server must not
// keep the ads after it off the device for the whole run.
void AdQueue::QueueNextAdForDownloadLocked() {
    auto& downloads = service_->AssetsDownloadManager();
    for (const auto& ad : queue_) {
        if (ad->ContentAssetReady() && ad->HostAssetReady()) continue;
        if (!service_->CanShowAd(ad->ToFilterArgs())) continue;
        if (!CanBeMadeReady(*ad)) continue;
        bool queued = false;
        if (!ad->ContentAssetReady() && !downloads.IsQueued(ad->remoteContentAssetUrl)) {
            downloads.QueueAssetDownload(ad->remoteContentAssetUrl, true, ad, 2);
            queued = true;
        }
        // Reached with the content on the device or waiting. If the host file needs no request
        // either, the step ends only if it queued the content; otherwise it goes on to the next
        // ad. A step thus queues at most two files, both of one ad.
        if (ad->HostAssetReady() || downloads.IsQueued(ad->remoteHostAssetUrl)) {
            if (queued) return;
            continue;
        }
        downloads.QueueAssetDownload(ad->remoteHostAssetUrl, false, ad, 2);
        return;
    }
}

bool AdQueue::IsReady(size_t i, bool requireHost, bool requireContent, bool record) {
    const auto& ad = queue_[i];
    if (requireHost && ad->remoteHostAssetUrl.empty()) return false;
    if (requireContent && ad->remoteContentAssetUrl.empty()) return false;
    // The filter is asked while queueLock_ is held, so CanShowAd must not call back into this
    // queue.
    if (!service_->CanShowAd(ad->ToFilterArgs())) return false;
    if (ad->ContentAssetReady() && ad->HostAssetReady()) return true;
    // Only an ad that lacks nothing but its files is recorded. One refused by the filter is not,
    // and is asked about again when the walk next reaches it.
    if (record) notReadyElements_.push_back(int(i));
    return false;
}

void AdQueue::PayOwedStepLocked() {
    // The flag is cleared before the step runs, so a download that fails during the step can set
    // it again. Several failures before this point are paid with one step.
    if (stepOwed_.exchange(false)) QueueNextAdForDownloadLocked();
}

std::shared_ptr<AdData> AdQueue::GetNextReadyQueueElement(bool requireHost, bool requireContent) {
    if (stepOwed_.load()) {
        std::lock_guard lock(queueLock_);
        PayOwedStepLocked();
    }
    if (!isAnyAdReady_.load()) {
        std::lock_guard lock(queueLock_);
        // Until some ad has been ready once, this scan records nothing and leaves the index alone.
        // The flag is never reset, so later calls go straight to the pick.
        for (size_t i = 0; i < queue_.size() && !isAnyAdReady_.load(); ++i)
            if (IsReady(i, requireHost, requireContent, false)) isAnyAdReady_.store(true);
        if (!isAnyAdReady_.load()) return nullptr;
    }
    std::lock_guard lock(queueLock_);
    // Advance only increments, so with 3 ads the index can arrive here as 3 and wraps to 0.
    if (currentAdIndex_ >= int(queue_.size())) currentAdIndex_ = 0;
    // Ads passed over earlier come first, in the order they were recorded. Returning one takes it
    // off the list but leaves currentAdIndex_ where it is.
    for (auto it = notReadyElements_.begin(); it != notReadyElements_.end(); ++it) {
        int index = *it;
        if (IsReady(size_t(index), requireHost, requireContent, false)) {
            notReadyElements_.erase(it);
            return queue_[size_t(index)];
        }
    }
    if (queue_.empty()) return nullptr;
    // At most one full round. With three ads, the index at 1 and ad 1 still downloading, 1 is
    // recorded, the index moves to 2 and a ready ad 2 is returned. Later picks stay on ad 2 until
    // Advance, unless ad 1 gets its files and goes first. Recorded indexes are skipped, so none is
    // listed twice.
    for (size_t tries = 0; tries < queue_.size(); ++tries) {
        bool skipped = std::find(notReadyElements_.begin(), notReadyElements_.end(),
                                 currentAdIndex_) != notReadyElements_.end();
        if (skipped || !IsReady(size_t(currentAdIndex_), requireHost, requireContent, true)) {
            currentAdIndex_ = (currentAdIndex_ + 1) % int(queue_.size());
            continue;
        }
        return queue_[size_t(currentAdIndex_)];
    }
    return nullptr;
}

void AdQueue::Advance() {
    std::lock_guard lock(queueLock_);
    ++currentAdIndex_;
    // The step below settles any owed one. Clearing first keeps a failure reported during that
    // step.
    stepOwed_.store(false);
    QueueNextAdForDownloadLocked();
}

int AdQueue::CurrentAdIndex() const {
    std::lock_guard lock(queueLock_);
    return currentAdIndex_;
}

std::vector<int> AdQueue::NotReadyElements() const {
    std::lock_guard lock(queueLock_);
    return notReadyElements_;
}

void AdUnitControllerBase::SetWaterfallsData(const std::vector<WaterfallEntry>& entries) {
    const std::string unit = AdUnitName(SupportedAdUnit());
    Log::Info("[CP] Received waterfalls for " + unit + ". Entries: " +
              std::to_string(entries.size()));
    auto table = std::make_shared<Table>();
    try {
        for (const auto& entry : entries) {
            auto& queue = (*table)[entry.targetPlacement];
            if (!queue)
                queue = std::make_shared<AdQueue>(entry.targetPlacement, service_, RequiresHostContent());
            auto ad = AdData::FromEntry(entry);
            // The ad holds its queue weakly; a strong pointer would form a cycle with the queue's
            // list and neither would be freed.
            ad->SetOwner(queue);
            queue->Append(std::move(ad));
        }
    } catch (...) {
        // What was built so far stays, without a prefetch.
        std::lock_guard lock(tableLock_);
        // This replaces the earlier table even though building failed, and isAvailable_ keeps its
        // value. The placement of the failing entry may be left with an empty queue.
        placementQueues_ = std::move(table);
        throw;
    }
    {
        std::lock_guard lock(tableLock_);
        placementQueues_ = table;
    }
    Log::InfoFormat("[CP] Finished setting waterfalls data for {0}", unit);
    int inAdvance = service_->GetAdUnitConfiguration(SupportedAdUnit()).adsDownloadedInAdvance;
    // Walks the local table, so tableLock_ is not held while downloads are queued.
    for (const auto& [placement, queue] : *table) queue->StartDownloadingAssets(inAdvance);
    isAvailable_.store(true);
}

std::shared_ptr<const AdUnitControllerBase::Table> AdUnitControllerBase::Placements() const {
    // Never null: the member starts as an empty table and is only replaced by a built one.
    std::lock_guard lock(tableLock_);
    return placementQueues_;
}

std::shared_ptr<AdQueue> AdUnitControllerBase::Queue(const std::string& placement) const {
    // The local pointer keeps the table alive while the iterator is used, even if new waterfalls
    // replace it meanwhile.
    auto table = Placements();
    auto it = table->find(placement);
    return it == table->end() ? nullptr : it->second;
}

size_t AdUnitControllerBase::PlacementCount() const { return Placements()->size(); }

std::shared_ptr<AdData> AdUnitControllerBase::NextReady(const std::string& placement,
                                                        bool requireHost,
                                                        bool requireContent) const {
    if (!IsAvailable()) return nullptr;
    auto queue = Queue(placement);
    return queue ? queue->GetNextReadyQueueElement(requireHost, requireContent) : nullptr;
}

bool AdUnitControllerBase::IsAdAvailableForPlacement(const std::string& placement) {
    // The same files as handing out asks for, so "available" is never followed
    // by no ad.
    return NextReady(placement, RequiresHostContent(), true) != nullptr;
}

void AdUnitControllerBase::AdvanceQueue(const std::string& placement) {
    if (placement.empty()) {
        Exceptions::Throw(rt::ArgumentNullException("placement"));
        return;
    }
    // A placement without a queue is silently ignored.
    if (auto queue = Queue(placement)) queue->Advance();
}

}  // namespace Quorvane::CrossPromo
