#pragma once
// Downloads the creatives of queued ads: one request per distinct URL however
// many ads need it, waiting requests by priority (lowest first, first come
// first served among equals), at most MaximumActiveDownloads at a time
// through the assets service's temporary-resource download. Each arrived
// file's path is written into every ad that waits for it.
//
// Lock order: a placement queue's lock, then this manager's; the manager
// calls the assets service only after letting go of its own lock, because a
// cached file answers inside that call.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Quorvane::Assets {
class IAssetsService;
class IAssetFileDownloadRequest;
}  // namespace Quorvane::Assets

namespace Quorvane::CrossPromo {

class AdData;

// A stable min-priority queue; it guards itself.
template <class T>
class StablePriorityQueue {
public:
    void Enqueue(T item, float priority) {
        std::lock_guard lock(mutex_);
        items_.push_back({std::move(item), priority, next_++});
    }
    bool TryDequeue(T& out) {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return false;
        auto best = items_.begin();
        for (auto it = items_.begin(); it != items_.end(); ++it)
            if (it->priority < best->priority ||
                (it->priority == best->priority && it->order < best->order))
                best = it;
        out = std::move(best->item);
        items_.erase(best);
        return true;
    }
    bool Contains(const T& item) const {
        std::lock_guard lock(mutex_);
        for (const auto& e : items_)
            if (e.item == item) return true;
        return false;
    }
    float GetPriority(const T& item) const {
        std::lock_guard lock(mutex_);
        for (const auto& e : items_)
            if (e.item == item) return e.priority;
        return 0;
    }
    void UpdatePriority(const T& item, float priority) {
        std::lock_guard lock(mutex_);
        for (auto& e : items_)
            if (e.item == item) e.priority = priority;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        items_.clear();
    }
    size_t Count() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }
    std::vector<T> Items() const {
        std::lock_guard lock(mutex_);
        std::vector<T> out;
        for (const auto& e : items_) out.push_back(e.item);
        return out;
    }

private:
    struct Entry {
        T item;
        float priority;
        uint64_t order;
    };
    mutable std::mutex mutex_;
    std::deque<Entry> items_;
    uint64_t next_ = 0;
};

struct AssetRequest {
    std::string remoteUrl;
    std::string localUrl;
    bool isContent = false;
    bool isBeingDownloaded = false;
    bool failed = false;  // never tried again in this run
    std::vector<std::shared_ptr<AdData>> elements;
    float priority = 0;  // while waiting
};

class AssetsDownloadManager {
public:
    using Arrived = std::function<void(const std::string& fileUrl, const std::string& path)>;
    using Failed = std::function<void(const std::string& fileUrl)>;
    // Starts one temporary-resource download; false when there is no assets
    // service to do it.
    using Downloader = std::function<bool(const std::string& url, Arrived ok, Failed failed)>;

    AssetsDownloadManager();

    void QueueAssetDownload(const std::string& remoteUrl, bool isContent,
                            std::shared_ptr<AdData> element, int32_t priority);
    bool IsQueued(const std::string& assetUrl) const;
    // Whether the URL's download failed; its ads never become ready.
    bool HasFailed(const std::string& assetUrl) const;
    void StopAllDownloads();

    int32_t MaximumActiveDownloads() const;
    void SetMaximumActiveDownloads(int32_t value);

    // The registry's assets service, looked up at each start, by default.
    void SetDownloader(Downloader downloader);
    static bool DownloadWithAssetsService(const std::string& url, Arrived ok, Failed failed);

    // Figures and tests.
    int32_t ActiveDownloads() const;
    size_t WaitingCount() const { return queue_.Count(); }
    float WaitingPriority(const std::string& url) const;
    size_t RequestCount() const;

private:
    // Under requestLock_: takes what may start now and marks it.
    std::vector<std::shared_ptr<AssetRequest>> TakeStartable();
    void StartDownloads(std::vector<std::shared_ptr<AssetRequest>> starts);
    void OnDownloaded(const std::string& url, const std::string& path);
    void OnFailed(const std::string& url);

    mutable std::mutex requestLock_;
    std::map<std::string, std::shared_ptr<AssetRequest>> requests_;
    StablePriorityQueue<std::shared_ptr<AssetRequest>> queue_;
    int32_t activeDownloads_ = 0;
    int32_t maximumActiveDownloads_ = 3;
    Downloader downloader_;
    // A download may end after the manager is gone; its callbacks reach the
    // manager only through this link, which the destructor clears.
    struct Link {
        std::recursive_mutex mutex;
        AssetsDownloadManager* self;
    };
    std::shared_ptr<Link> link_;

public:
    ~AssetsDownloadManager();
};

}  // namespace Quorvane::CrossPromo
