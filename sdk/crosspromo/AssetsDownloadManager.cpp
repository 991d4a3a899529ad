/*
 * Each requested URL gets one entry in requests_, which stays there after the file arrives or
 * fails, while queue_ holds just the entries waiting for a slot. QueueAssetDownload, OnDownloaded
 * and OnFailed work alike: they change the state under requestLock_, let TakeStartable reserve
 * free slots in the same hold, and pass the result to StartDownloads once the lock is released. A
 * finished download comes back through Link, gives up its slot and pulls in the next waiting
 * entries, so the work keeps itself going without a thread of its own.
 */
#include "sdk/crosspromo/AssetsDownloadManager.h"

#include <algorithm>

#include "sdk/core/Log.h"
#include "sdk/core/Services/Contracts/IAssetsService.h"
#include "sdk/core/Services/Core.h"
#include "sdk/crosspromo/AdQueue.h"

namespace Quorvane::CrossPromo {

AssetsDownloadManager::AssetsDownloadManager()
    : downloader_(&AssetsDownloadManager::DownloadWithAssetsService),
      link_(std::make_shared<Link>()) {
    link_->self = this;
}

AssetsDownloadManager::~AssetsDownloadManager() {
    // A callback holds this mutex for as long as it uses the manager, so destruction waits for one
    // that is running on another thread. Later callbacks find self null and do nothing.
    std::lock_guard lock(link_->mutex);
    link_->self = nullptr;
}

bool AssetsDownloadManager::DownloadWithAssetsService(const std::string& url, Arrived ok,
                                                      Failed failed) {
    auto assets = Core::GetService<Assets::IAssetsService>();
    if (!assets) return false;
    assets->DownloadTemporaryResource(
        url, 1, {},
        [ok](const std::shared_ptr<Assets::IAssetFileDownloadRequest>& r) {
            // A null request gives an empty URL. OnDownloaded then finds no entry for it but still
            // frees the slot.
            ok(r ? r->FileUrl() : std::string(), r ? r->DestinationPath() : std::string());
        },
        // An empty URL fails with no request at all.
        [failed, url](const std::shared_ptr<Assets::IAssetFileDownloadRequest>& r) {
            failed(r ? r->FileUrl() : url);
        });
    return true;
}

void AssetsDownloadManager::SetDownloader(Downloader downloader) {
    std::lock_guard lock(requestLock_);
    // An empty function brings the default back, so downloader_ can be called without a check.
    downloader_ = downloader ? std::move(downloader) : &AssetsDownloadManager::DownloadWithAssetsService;
}

int32_t AssetsDownloadManager::MaximumActiveDownloads() const {
    std::lock_guard lock(requestLock_);
    return maximumActiveDownloads_;
}
void AssetsDownloadManager::SetMaximumActiveDownloads(int32_t value) {
    std::lock_guard lock(requestLock_);
    // Starts and stops nothing by itself: the new limit counts from the next TakeStartable, and
    // downloads above a lowered limit run to their end.
    maximumActiveDownloads_ = value;
}
int32_t AssetsDownloadManager::ActiveDownloads() const {
    std::lock_guard lock(requestLock_);
    return activeDownloads_;
}
size_t AssetsDownloadManager::RequestCount() const {
    std::lock_guard lock(requestLock_);
    return requests_.size();
}
float AssetsDownloadManager::WaitingPriority(const std::string& url) const {
    std::lock_guard lock(requestLock_);
    auto it = requests_.find(url);
    // -1 means the URL was never requested. A known URL that is no longer waiting gives 0, the
    // queue's answer for an item it does not hold.
    return it == requests_.end() ? -1.0f : queue_.GetPriority(it->second);
}

void AssetsDownloadManager::QueueAssetDownload(const std::string& remoteUrl, bool isContent,
                                               std::shared_ptr<AdData> element, int32_t priority) {
    std::vector<std::shared_ptr<AssetRequest>> starts;
    {
        std::lock_guard lock(requestLock_);
        auto it = requests_.find(remoteUrl);
        if (it != requests_.end()) {
            auto& request = it->second;
            // The ad is recorded whatever state the request is in, so a waiting or running
            // download will reach it in OnDownloaded. After a failure nothing more happens here:
            // isBeingDownloaded is still set, which keeps the request out of the queue.
            request->elements.push_back(element);
            // The file is already here and no further callback will come for it, so the ad gets
            // its path now.
            if (!request->localUrl.empty()) {
                if (isContent)
                    element->SetLocalContentAssetUrl(request->localUrl);
                else
                    element->SetLocalHostAssetUrl(request->localUrl);
            } else if (!request->isBeingDownloaded && queue_.Contains(request)) {
                // A file that several ads want moves forward.
                float old = queue_.GetPriority(request);
                // Lower goes first, so halving moves the request forward. Waiting at 10 and asked
                // for again with 6, it gets min(5, 3) = 3; asked for with 40 instead, it gets
                // min(5, 20) = 5.
                request->priority = std::min(old * 0.5f, float(priority) * 0.5f);
                queue_.UpdatePriority(request, request->priority);
            }
        } else {
            auto request = std::make_shared<AssetRequest>();
            request->remoteUrl = remoteUrl;
            request->isContent = isContent;
            request->elements.push_back(element);
            request->priority = float(priority);
            requests_[remoteUrl] = request;
            queue_.Enqueue(request, request->priority);
        }
        starts = TakeStartable();
    }
    StartDownloads(std::move(starts));
}

bool AssetsDownloadManager::IsQueued(const std::string& assetUrl) const {
    std::lock_guard lock(requestLock_);
    auto it = requests_.find(assetUrl);
    return it != requests_.end() && queue_.Contains(it->second);
}

bool AssetsDownloadManager::HasFailed(const std::string& assetUrl) const {
    std::lock_guard lock(requestLock_);
    auto it = requests_.find(assetUrl);
    return it != requests_.end() && it->second->failed;
}

void AssetsDownloadManager::StopAllDownloads() {
    std::lock_guard lock(requestLock_);
    // Drops waiting requests only. Running downloads keep their slots until their callbacks
    // arrive.
    queue_.Clear();
}

std::vector<std::shared_ptr<AssetRequest>> AssetsDownloadManager::TakeStartable() {
    std::vector<std::shared_ptr<AssetRequest>> starts;
    std::shared_ptr<AssetRequest> next;
    // With a limit of 3, one download active and five waiting, this takes two. The slot is counted
    // here, before the download starts, so that another thread cannot claim it in between. A limit
    // of 0 or less starts nothing.
    while (activeDownloads_ < maximumActiveDownloads_ && queue_.TryDequeue(next)) {
        ++activeDownloads_;
        next->isBeingDownloaded = true;
        starts.push_back(std::move(next));
    }
    return starts;
}

void AssetsDownloadManager::StartDownloads(std::vector<std::shared_ptr<AssetRequest>> starts) {
    Downloader downloader;
    {
        std::lock_guard lock(requestLock_);
        // Copied so that it can be called without requestLock_, even if SetDownloader replaces it
        // meanwhile.
        downloader = downloader_;
    }
    for (size_t i = 0; i < starts.size(); ++i) {
        const auto& request = starts[i];
        std::weak_ptr<Link> link = link_;
        // The downloader must call exactly one of the two callbacks when it returns true and
        // neither when it returns false, since each outcome gives back one slot.
        bool started = downloader(
            request->remoteUrl,
            [link](const std::string& url, const std::string& path) {
                if (auto l = link.lock()) {
                    // The mutex is recursive because OnDownloaded can start the next download, and
                    // a cached file then answers on this same thread while the mutex is still
                    // held.
                    std::lock_guard lock(l->mutex);
                    if (l->self) l->self->OnDownloaded(url, path);
                }
            },
            [link](const std::string& url) {
                if (auto l = link.lock()) {
                    std::lock_guard lock(l->mutex);
                    if (l->self) l->self->OnFailed(url);
                }
            });
        if (!started) {
            // No assets service: the slots are given back and the requests
            // wait for a later start, instead of holding their slots for ever.
            std::lock_guard lock(requestLock_);
            // Covers the request that was refused and those after it; the ones before i are
            // already running. TakeStartable is not called again here, as it would hand out the
            // same requests in an endless loop.
            for (size_t j = i; j < starts.size(); ++j) {
                --activeDownloads_;
                starts[j]->isBeingDownloaded = false;
                queue_.Enqueue(starts[j], starts[j]->priority);
            }
            return;
        }
    }
}

void AssetsDownloadManager::OnDownloaded(const std::string& url, const std::string& path) {
    Log::InfoFormat("[CP] Received asset {0} {1}", url, path);
    std::vector<std::shared_ptr<AssetRequest>> starts;
    {
        std::lock_guard lock(requestLock_);
        // The lookup uses the URL the callback reports, so that must equal the remoteUrl the
        // request was queued under.
        auto it = requests_.find(url);
        if (it != requests_.end()) {
            auto& request = it->second;
            // Path and ads are written in one hold of requestLock_. An ad queued at the same
            // moment is either in elements already or sees a filled localUrl, so none is missed.
            request->localUrl = path;
            for (const auto& ad : request->elements) {
                if (request->isContent)
                    ad->SetLocalContentAssetUrl(path);
                else
                    ad->SetLocalHostAssetUrl(path);
            }
        } else {
            Log::WarningFormat("[CP] Could not find matching request for url {0}", url);
        }
        // Runs even when no request matched, because the slot was taken at the start of the
        // download.
        --activeDownloads_;
        starts = TakeStartable();
    }
    StartDownloads(std::move(starts));
}

void AssetsDownloadManager::OnFailed(const std::string& url) {
    std::vector<std::shared_ptr<AssetRequest>> starts;
    std::vector<std::shared_ptr<AdData>> waiting;
    {
        std::lock_guard lock(requestLock_);
        auto it = requests_.find(url);
        if (it != requests_.end()) {
            it->second->failed = true;
            // Copied so that the ads' queues are called after requestLock_ is released; calling
            // them under it would turn the lock order around.
            waiting = it->second->elements;
        }
        --activeDownloads_;
        starts = TakeStartable();
    }
    Log::ErrorFormat("[CP] Could not download asset {0}", url);
    // Their queues fetch the next ad at the next pick instead.
    for (const auto& ad : waiting)
        if (auto queue = ad->Owner()) queue->OweStep();
    StartDownloads(std::move(starts));
}

}  // namespace Quorvane::CrossPromo
