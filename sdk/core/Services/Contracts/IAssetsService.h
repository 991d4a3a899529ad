/*
 * Declares the calls through which assets are queried, downloaded, loaded and deleted, with no
 * code of its own. Two families run side by side: configured resources are keyed by name and
 * variant, temporary ones by URL, with a version that the caller supplies where it matters.
 * Downloads return nothing and report through callbacks, while loads hand back a shared request
 * object and take callbacks as well.
 */
#pragma once
// Remote asset files and files shipped in the package: configured resources
// by name (with an optional variant) and temporary files by URL. Main thread
// only. Unknown resource or variant names throw rt::ArgumentException.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/core/Assets/IAssetRequests.h"
#include "sdk/core/Services/ICoreService.h"

namespace Quorvane::Assets {

// ICoreService is a virtual base, so a class that implements several service interfaces inheriting
// it this way has one ICoreService part, not several.
class IAssetsService : public virtual ICoreService {
public:
    using Variant = std::optional<std::string>;

    virtual void AddDefaultVariant(const std::string& variantIdentifier) = 0;
    virtual std::vector<std::string> GetDefaultVariants() const = 0;

    // Default arguments come from the static type of the call, not from the override. An
    // implementation that repeats them has to keep the same values, or a call would differ by the
    // pointer type used.
    virtual bool IsDownloadingResource(const std::string& resource,
                                       const Variant& variant = std::nullopt) = 0;
    virtual std::shared_ptr<IAssetRequest> GetCurrentDownloadRequest(
        const std::string& resource, const Variant& variant = std::nullopt) = 0;
    virtual void CancelDownload(const std::string& resource,
                                const Variant& variant = std::nullopt) = 0;
    virtual bool IsResourceUpToDate(const std::string& resource,
                                    const Variant& variant = std::nullopt) = 0;
    virtual void DeleteCachedResource(const std::string& resource,
                                      const Variant& variant = std::nullopt) = 0;
    // Omitted callbacks arrive empty, so an implementation has to test each one before calling it.
    // The succeeded and failed callbacks share one type, so a swapped pair still compiles.
    virtual void DownloadResource(const std::string& resource,
                                  const Variant& variant = std::nullopt,
                                  ProgressCallback progressChangedTo = {},
                                  DownloadCallback succeeded = {},
                                  DownloadCallback failed = {}) = 0;
    virtual void DownloadTemporaryResource(const std::string& url, uint32_t resourceVersion,
                                           ProgressCallback progressChangedTo,
                                           DownloadCallback succeeded, DownloadCallback failed) = 0;
    // The version counts here and when fetching; DeleteTemporaryResource and
    // GetCachedTemporaryResourcePath take the URL alone and cannot ask for one version.
    virtual bool IsTemporaryResourceUpToDate(const std::string& url, uint32_t resourceVersion) = 0;
    virtual void DeleteTemporaryResource(const std::string& url) = 0;
    virtual std::string GetCachedResourcePath(const std::string& resource,
                                              const Variant& variant = std::nullopt) = 0;
    // The result type can express a missing file as nullopt; GetCachedResourcePath returns a plain
    // string and has no separate value for that.
    virtual std::optional<std::string> GetCachedTemporaryResourcePath(const std::string& url) = 0;

    // The ended callback comes before progressUpdated and both have the same type, whereas the
    // download calls take progress first, so check the order when moving between them.
    virtual std::shared_ptr<ITextureRequest> LoadTexture(const std::string& resource,
                                                         const Variant& variant = std::nullopt,
                                                         TextureCallback ended = {},
                                                         TextureCallback progressUpdated = {}) = 0;
    virtual std::shared_ptr<ITextureRequest> LoadTemporaryTexture(
        const std::string& url, uint32_t resourceVersion, TextureCallback ended = {},
        TextureCallback progressUpdated = {}) = 0;

    virtual bool IsBundleUpToDate(const std::string& resource,
                                  const Variant& variant = std::nullopt) = 0;
    virtual std::shared_ptr<IBundleRequest> LoadBundle(const std::string& resource,
                                                       const Variant& variant = std::nullopt,
                                                       BundleCallback ended = {},
                                                       BundleCallback progressUpdated = {}) = 0;
    virtual std::shared_ptr<IBundleRequest> LoadTemporaryBundle(
        const std::string& url, uint32_t resourceVersion, BundleCallback ended = {},
        BundleCallback progressUpdated = {}) = 0;
    virtual void DeleteCachedBundle(const std::string& resource,
                                    const Variant& variant = std::nullopt) = 0;
    virtual void DownloadBundle(const std::string& resource, const Variant& variant = std::nullopt,
                                ProgressCallback progressChangedTo = {},
                                DownloadCallback succeeded = {}, DownloadCallback failed = {}) = 0;
};

}  // namespace Quorvane::Assets
