/*
 * Declares the interfaces for following an asset request, together with the status codes they
 * report. A file download reports through the callbacks given to StartDownload, while texture and
 * bundle requests share one base and add events for progress and completion. That base also
 * exposes the underlying download request, which carries the file's URL and paths.
 */
#pragma once
// What callers of the assets service hold: a file download into the cache,
// and texture and bundle requests that download, then load.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "runtime/core/Event.h"

namespace engine {
// Forward declarations are enough here, because both types are used only through shared pointers.
class AssetBundle;
class Texture2D;
}  // namespace engine

namespace Quorvane::Assets {

// Success is 0, and 200 stands for a failed load, so these values must not be read as HTTP
// statuses.
struct AssetsRequestStatusCode {
    static constexpr int32_t Success = 0;
    static constexpr int32_t UnknownError = 1;
    static constexpr int32_t ResourceSaveFailed = 100;
    static constexpr int32_t NoSpaceOnDisk = 101;
    static constexpr int32_t ResourceLoadFailed = 200;
    static constexpr int32_t BadWebRequest = 400;
    static constexpr int32_t WebRequestCanceled = 401;
    static constexpr int32_t AlreadyDownloading = 402;
    static constexpr int32_t ClientClosedRequest = 499;
    static constexpr int32_t ServerError = 500;

    // The result may hold no text, so callers need a fallback.
    static std::optional<std::string> GetMessage(int32_t statusCode);
    // A file download's code as an assets code.
    static int32_t AnalyzeFileDownloaderStatusCode(int32_t fileDownloaderStatusCode);
};

// Declared early because the callback type below names it before its definition.
class IAssetFileDownloadRequest;
using ProgressCallback = std::function<void(float)>;
using DownloadCallback = std::function<void(const std::shared_ptr<IAssetFileDownloadRequest>&)>;

class IAssetFileDownloadRequest {
public:
    virtual ~IAssetFileDownloadRequest() = default;
    virtual bool IsDone() const = 0;
    virtual bool IsSuccessful() const = 0;
    virtual int32_t StatusCode() const = 0;
    virtual void SetStatusCode(int32_t value) = 0;
    virtual std::string Error() const = 0;
    // The full path of the file in the persistent-data folder.
    virtual std::string DestinationPath() const = 0;
    // Relative to the persistent-data folder, once downloaded.
    virtual std::string DownloadedFileLocation() const = 0;
    virtual std::string FileUrl() const = 0;
    virtual void StartDownload(ProgressCallback downloadProgressChangedTo,
                               DownloadCallback downloadSucceeded,
                               DownloadCallback downloadFailed) = 0;
    // Passes no callbacks; the outcome can be read from IsDone, IsSuccessful and StatusCode.
    virtual void StartDownload() = 0;
    virtual void CancelDownload() = 0;
};

// There is no value for a finished request: IsDone and IsSuccessful tell that.
enum class AssetRequestState : int32_t { Idle = 0, Downloading = 1, Loading = 2 };

class IAssetRequest {
public:
    virtual ~IAssetRequest() = default;
    virtual AssetRequestState State() const = 0;
    virtual bool IsDone() const = 0;
    virtual bool IsSuccessful() const = 0;
    virtual std::string Error() const = 0;
    virtual int32_t StatusCode() const = 0;
    virtual float Progress() const = 0;
    virtual std::shared_ptr<IAssetFileDownloadRequest> FileDownloadRequest() const = 0;
    virtual void CancelDownload() = 0;
};

// The virtual base lets a class that also inherits IAssetRequest by another virtual path hold a
// single copy of it.
class ITextureRequest : public virtual IAssetRequest {
public:
    virtual std::shared_ptr<engine::Texture2D> LoadedTexture() const = 0;
    // Returned by reference, so handlers are attached to the request's own event and not to a
    // copy.
    virtual rt::Event<const std::shared_ptr<ITextureRequest>&>& ProgressUpdated() = 0;
    virtual rt::Event<const std::shared_ptr<ITextureRequest>&>& Finished() = 0;
};

// The events pass the bundle interface itself, so a handler can read Bundle without a cast.
class IBundleRequest : public virtual IAssetRequest {
public:
    virtual std::shared_ptr<engine::AssetBundle> Bundle() const = 0;
    virtual rt::Event<const std::shared_ptr<IBundleRequest>&>& ProgressUpdated() = 0;
    virtual rt::Event<const std::shared_ptr<IBundleRequest>&>& Finished() = 0;
};

using TextureCallback = std::function<void(const std::shared_ptr<ITextureRequest>&)>;
using BundleCallback = std::function<void(const std::shared_ptr<IBundleRequest>&)>;

}  // namespace Quorvane::Assets
