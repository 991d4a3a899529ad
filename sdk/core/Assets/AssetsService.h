/*
 * Offers two families of calls over one set of shared state. Calls by resource name look the
 * variant up in configNode_ and throw when it is not there; calls by URL skip that lookup and take
 * the version as an argument. The bundle calls that check, delete or download forward to the
 * resource calls, because the stored file is handled alike whatever it holds. What downloads_ and
 * running_ describe belongs to one run, between InitializeService and DeinitializeService.
 */
#pragma once
// Makes remote files available locally: configured resources (from the
// package's streaming assets, the cache or a server) loaded as textures or
// bundles, and temporary files by URL. The cache layout is Cache's; the
// transfer is FileDownloadRequest's. Main thread only.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sdk/core/Assets/AssetRequests.h"
#include "sdk/core/Assets/AssetsConfig.h"
#include "sdk/core/Services/Contracts/IAssetsService.h"
#include "sdk/core/Services/CoreService.h"

namespace Quorvane::Assets {

// Asynchronous callbacks capture this as a plain pointer together with a weak reference to
// running_. New callbacks must do the same and test the flag before using the service.
class AssetsService : public CoreService, public virtual IAssetsService {
public:
    // The node used instead of the configuration document's (hosts and tests).
    void UseConfigNode(std::shared_ptr<Config::AssetsConfigNode> node) {
        // Read only by InitializeService, so a node given during a run takes effect at the next
        // start, and null returns to the configuration document.
        presetNode_ = std::move(node);
    }

    // Affects later lookups without a named variant, in the current run only.
    void AddDefaultVariant(const std::string& variantIdentifier) override;
    std::vector<std::string> GetDefaultVariants() const override { return defaultVariants_; }

    bool IsDownloadingResource(const std::string& resource, const Variant& variant) override;
    std::shared_ptr<IAssetRequest> GetCurrentDownloadRequest(const std::string& resource,
                                                             const Variant& variant) override;
    void CancelDownload(const std::string& resource, const Variant& variant) override;
    // Compares local files with the configured requiredVersion; the server is not asked.
    bool IsResourceUpToDate(const std::string& resource, const Variant& variant) override;
    void DeleteCachedResource(const std::string& resource, const Variant& variant) override;
    // Empty callbacks are allowed. For a current file or a refused duplicate they run before the
    // call returns.
    void DownloadResource(const std::string& resource, const Variant& variant,
                          ProgressCallback progressChangedTo, DownloadCallback succeeded,
                          DownloadCallback failed) override;
    // The version comes from the caller because a URL has no configuration entry.
    void DownloadTemporaryResource(const std::string& url, uint32_t resourceVersion,
                                   ProgressCallback progressChangedTo, DownloadCallback succeeded,
                                   DownloadCallback failed) override;
    bool IsTemporaryResourceUpToDate(const std::string& url, uint32_t resourceVersion) override;
    void DeleteTemporaryResource(const std::string& url) override;
    std::string GetCachedResourcePath(const std::string& resource, const Variant& variant) override;
    std::optional<std::string> GetCachedTemporaryResourcePath(const std::string& url) override;

    std::shared_ptr<ITextureRequest> LoadTexture(const std::string& resource,
                                                 const Variant& variant, TextureCallback ended,
                                                 TextureCallback progressUpdated) override;
    std::shared_ptr<ITextureRequest> LoadTemporaryTexture(const std::string& url,
                                                          uint32_t resourceVersion,
                                                          TextureCallback ended,
                                                          TextureCallback progressUpdated) override;
    // Says nothing about whether the bundle is already loaded in memory.
    bool IsBundleUpToDate(const std::string& resource, const Variant& variant) override {
        return IsResourceUpToDate(resource, variant);
    }
    std::shared_ptr<IBundleRequest> LoadBundle(const std::string& resource, const Variant& variant,
                                               BundleCallback ended,
                                               BundleCallback progressUpdated) override;
    std::shared_ptr<IBundleRequest> LoadTemporaryBundle(const std::string& url,
                                                        uint32_t resourceVersion,
                                                        BundleCallback ended,
                                                        BundleCallback progressUpdated) override;
    void DeleteCachedBundle(const std::string& resource, const Variant& variant) override {
        DeleteCachedResource(resource, variant);
    }
    // Stores the file only; LoadBundle is what yields the bundle object.
    void DownloadBundle(const std::string& resource, const Variant& variant,
                        ProgressCallback progressChangedTo, DownloadCallback succeeded,
                        DownloadCallback failed) override {
        DownloadResource(resource, variant, std::move(progressChangedTo), std::move(succeeded),
                         std::move(failed));
    }

    // Throw rt::ArgumentException with the texts callers are told.
    AssetsResource& FindResource(const std::string& name);
    // Without a named variant, a resource that has variants needs one of them among the default
    // variants.
    AssetsResourceVariant& GetVariant(AssetsResource& resource, const Variant& variant);
    std::string GetVariantUrl(const AssetsResourceVariant& variant) const;

protected:
    bool InitializeService() override;
    void DeinitializeService() override;

private:
    // Meant for immediate use: the pointers lead into configNode_, so callbacks copy the key and
    // do not keep a Target.
    struct Target {
        AssetsResource* resource;
        AssetsResourceVariant* variant;
        std::string key;        // of the variant's download
        std::string cachePath;  // relative to the persistent-data folder
    };
    Target Resolve(const std::string& resource, const Variant& variant);
    bool IsUpToDateInStreamingAssets(const AssetsResourceVariant& variant) const;
    // Moves a legacy cache file to the variant's path; true when it did.
    bool MoveLegacy(const Target& t, const std::string& suffix);
    void LoadConfigured(const std::shared_ptr<AssetRequest>& request, const Target& t);
    void LoadTemporary(const std::shared_ptr<AssetRequest>& request, const std::string& url,
                       uint32_t version);
    // The path is relative to the folder that target names.
    void LoadFile(const std::shared_ptr<AssetRequest>& request, const std::string& path,
                  Utility::TargetDirectory target);
    void LoadBundleFile(const std::shared_ptr<BundleRequest>& request, const std::string& file);
    std::shared_ptr<AssetFileDownloadRequest> MakeDownload(const std::string& url,
                                                           const std::string& path,
                                                           uint32_t version, bool temporary) const;

    // Survives a stop, unlike configNode_, so a restart uses it again.
    std::shared_ptr<Config::AssetsConfigNode> presetNode_;
    // Null outside a run, which makes every lookup by name throw.
    std::shared_ptr<Config::AssetsConfigNode> configNode_;
    std::vector<std::string> defaultVariants_;
    // The request downloading each variant right now, by resource and variant.
    std::map<std::string, std::shared_ptr<AssetRequest>> downloads_;
    // Callbacks treat false and an expired reference alike, as stopped.
    std::shared_ptr<bool> running_ = std::make_shared<bool>(false);
};

}  // namespace Quorvane::Assets
