#pragma once
// Asset bundles: one zip archive of data files (scenes, templates, sprites,
// any text or bytes), read whole into memory on a worker thread with
// progress, then found by name until unloaded. A bundle's name is its
// archive's file name; two loaded bundles never share a name.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/assets/Scenes.h"
#include "engine/bundles/Texture2D.h"

namespace engine {

class AssetBundle;

// A load in progress. Readable from any thread.
class AssetBundleCreateRequest {
public:
    float Progress() const { return progress_.load(); }
    bool IsDone() const { return done_.load(std::memory_order_acquire); }
    // Null when the load failed (see Error) or has not finished.
    std::shared_ptr<AssetBundle> Bundle() const;
    std::string Error() const;
    // Blocks until the load has finished.
    void Wait() const;

private:
    friend class AssetBundle;
    void Finish(std::shared_ptr<AssetBundle> bundle, std::string error);

    std::atomic<float> progress_{0.0f};
    std::atomic<bool> done_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable finished_;
    std::shared_ptr<AssetBundle> bundle_;
    std::string error_;
};

class AssetBundle {
public:
    // Archives above this many bytes unpacked are refused.
    static constexpr uint64_t MaxUnpackedBytes = uint64_t(1) << 30;

    static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(std::string path);
    // The same, waiting for the worker. Null (after *error) on failure.
    static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path,
                                                     std::string* error = nullptr);
    // A loaded bundle by name, or null.
    static std::shared_ptr<AssetBundle> Find(std::string_view name);
    static std::vector<std::shared_ptr<AssetBundle>> GetAllLoadedAssetBundles();
    static void UnloadAllAssetBundles();

    const std::string& Name() const { return name_; }
    bool IsLoaded() const { return loaded_.load(); }
    // Entry names as stored in the archive, sorted.
    std::vector<std::string> GetAllAssetNames() const;
    bool Contains(std::string_view asset) const;
    std::optional<std::string> LoadAssetText(std::string_view asset) const;
    std::shared_ptr<Texture2D> LoadTexture(std::string_view asset) const;
    // Builds the scene described by a YAML entry. Throws AssetError when the
    // entry is missing or is no scene.
    Scene& LoadScene(std::string_view asset, LoadSceneMode mode = LoadSceneMode::Additive) const;
    // Frees the contents; the name can be loaded again.
    void Unload();

private:
    std::string name_;
    std::atomic<bool> loaded_{true};
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::string> entries_;
};

}  // namespace engine
