/*
 * Carries asset requests from their start to a single outcome and translates transfer results into
 * the assets status codes. A file request subscribes to its transfer, and on success names the
 * file, writes its record and reports; on failure it deletes what was saved. The handlers are
 * detached as soon as an outcome arrives, and the result fields are set before callbacks run, so a
 * callback reads the finished state. The texture and bundle requests share the ending at the
 * bottom, where completion and cancellation both mark the request done before listeners are told.
 */
#include "sdk/core/Assets/AssetRequests.h"

#include <filesystem>

#include "runtime/core/Exceptions.h"
#include "sdk/core/Assets/Cache.h"
#include "sdk/core/Log.h"
#include "sdk/core/Utility/FileUtility.h"

namespace Quorvane::Assets {

namespace {
using Utility::FileUtility;
using Utility::TargetDirectory;
using Web::FileDownloaderStatusCode;
}  // namespace

// A code without a text gives nullopt. AssetRequest::CancelDownload dereferences the text for
// ClientClosedRequest unchecked, so that case has to stay.
std::optional<std::string> AssetsRequestStatusCode::GetMessage(int32_t statusCode) {
    switch (statusCode) {
        case Success:
            return "Loading the resource has loaded successfully.";
        case UnknownError:
            return "Unknown assets request error.";
        case ResourceSaveFailed:
            return "Unknown error while saving the resource on disk.";
        case NoSpaceOnDisk:
            return "Not enough space on disk to save the resource.";
        case ResourceLoadFailed:
            return "Unknown error while loading the resource to memory.";
        case BadWebRequest:
            return "Invalid web request. Check settings of the resource variant in the config.";
        case WebRequestCanceled:
            return "Web request has been cancelled.";
        case AlreadyDownloading:
            return "Already downloading the assets resource by another request.";
        case ClientClosedRequest:
            return "Client closed the request.";
        case ServerError:
            return "Unknown server error.";
        default:
            return std::nullopt;
    }
}

// Several transfer codes fold into one: a failed save and an existing file both become
// ResourceSaveFailed. AlreadyDownloading, ResourceLoadFailed and ClientClosedRequest are not
// produced here; they have to be set by other code.
int32_t AssetsRequestStatusCode::AnalyzeFileDownloaderStatusCode(int32_t code) {
    switch (code) {
        case FileDownloaderStatusCode::Success:
            return Success;
        case FileDownloaderStatusCode::NoSpaceOnDisk:
            return NoSpaceOnDisk;
        case FileDownloaderStatusCode::FileSaveFailed:
        case FileDownloaderStatusCode::FileAlreadyExist:
            return ResourceSaveFailed;
        case FileDownloaderStatusCode::BadWebRequest:
            return BadWebRequest;
        case FileDownloaderStatusCode::WebRequestCanceled:
            return WebRequestCanceled;
        case FileDownloaderStatusCode::ServerError:
            return ServerError;
        default:  // also the time-out
            return UnknownError;
    }
}

// The transfer copies relativeSavePath before the member takes it by move. Members are initialized
// in declaration order, so fileDownloadRequest_ must stay declared before relativeSavePath_, or
// the transfer would receive a moved-from string.
AssetFileDownloadRequest::AssetFileDownloadRequest(std::string url, std::string relativeSavePath,
                                                   uint32_t version, int32_t timeout,
                                                   bool appendExtension)
    : fileDownloadRequest_(std::make_shared<Web::FileDownloadRequest>(
          std::move(url), relativeSavePath, TargetDirectory::PersistentDataPath, timeout)),
      relativeSavePath_(std::move(relativeSavePath)),
      version_(version),
      appendExtension_(appendExtension) {
    // The fields of this request have no lock, so the transfer's events must arrive on the main
    // thread.
    fileDownloadRequest_->DispatchEventsInMainThread = true;
    fileDownloadRequest_->OverwriteIfExists = true;
}

std::string AssetFileDownloadRequest::Error() const {
    // The request's own error comes first, since storing can fail after a transfer that itself
    // reported none.
    return ownError_.empty() ? fileDownloadRequest_->Error() : ownError_;
}

std::string AssetFileDownloadRequest::DestinationPath() const {
    return FileUtility::GetGlobalPathToFile(relativeSavePath_, TargetDirectory::PersistentDataPath);
}

// An empty result means that no extension is added. Both JPEG spellings give ".jpg", while
// "image/png; q=1" matches nothing because the whole text is compared.
std::string AssetFileDownloadRequest::ExtensionForContentType(
    const std::optional<std::string>& contentType) {
    if (!contentType) return {};
    const std::string& t = *contentType;
    if (t == "video/mp4") return ".mp4";
    if (t == "text/html") return ".html";
    if (t == "image/png") return ".png";
    if (t == "image/gif") return ".gif";
    if (t == "image/jpg" || t == "image/jpeg") return ".jpg";
    return {};
}

// A request can be started once. One already ended by Finalize or FailWithoutTransfer is refused
// as well, and a refused call drops its callbacks without calling them. The object must be owned
// by a shared_ptr, because the handlers take shared_from_this.
void AssetFileDownloadRequest::StartDownload(ProgressCallback progress, DownloadCallback succeeded,
                                             DownloadCallback failed) {
    if (isDone_) {
        Log::Error("The download process has already been finalized.");
        return;
    }
    if (downloadStarted_) {
        Log::Error("The download process has already been started");
        return;
    }
    downloadStarted_ = true;
    successCallback_ = std::move(succeeded);
    failureCallback_ = std::move(failed);
    if (progress) fileDownloadRequest_->DownloadProgressChangedTo.Subscribe(std::move(progress));
    // The events hold the request until the transfer's outcome is delivered.
    auto self = shared_from_this();
    fileDownloadRequest_->Succeded.Subscribe([self] { self->OnSucceeded(); });
    fileDownloadRequest_->Failed.Subscribe([self] { self->OnFailed(); });
    // Started last, so an outcome reported from inside this call already finds its handlers.
    fileDownloadRequest_->StartDownload();
}

// Breaks the ownership cycle of request, transfer and event handlers, and hands the two callbacks
// to the caller, which invokes the one that fits after the state is final.
void AssetFileDownloadRequest::DropTransferHandlers(DownloadCallback& succeeded,
                                                    DownloadCallback& failed) {
    // They hold this request (and the callbacks often hold what holds it);
    // after the one outcome nothing more comes.
    fileDownloadRequest_->Succeded.Clear();
    fileDownloadRequest_->Failed.Clear();
    fileDownloadRequest_->DownloadProgressChangedTo.Clear();
    succeeded = std::move(successCallback_);
    failed = std::move(failureCallback_);
    // A moved-from callback need not be empty, so both are cleared explicitly to release what they
    // captured.
    successCallback_ = nullptr;
    failureCallback_ = nullptr;
}

void AssetFileDownloadRequest::OnSucceeded() {
    DownloadCallback succeeded, failed;
    DropTransferHandlers(succeeded, failed);
    std::optional<std::string> contentType = fileDownloadRequest_->ResponseHeader("Content-Type");
    std::string extension = ExtensionForContentType(contentType);
    // Tracks where the data currently lies. With save path "tmp/a" and type image/png it becomes
    // "tmp/a.png" after the rename, so a later failure deletes the renamed file and not the old
    // name.
    std::string dataPath = relativeSavePath_;
    bool ok = true;
    try {
        // The data takes its final name first and the record comes last, so a
        // record always describes a complete file.
        if (appendExtension_ && !extension.empty()) {
            std::error_code ec;
            // The error_code form does not throw; the failure is rethrown as a runtime exception
            // so that it takes the same cleanup path as a record that could not be written.
            std::filesystem::rename(DestinationPath(), DestinationPath() + extension, ec);
            if (ec) throw rt::IOException(ec.message());
            dataPath += extension;
        }
        // The record is given the path without the extension, and the extension separately.
        ok = Cache::CreateFileMeta(relativeSavePath_, version_, contentType,
                                   appendExtension_ ? extension : std::string());
    } catch (const rt::Exception&) {
        ok = false;
    }
    if (!ok) {
        Log::ErrorFormat(
            "Could not create meta file for asset '{0}' in version '{1}'. The file might be "
            "corrupted.",
            relativeSavePath_, version_);
        Cache::DeleteFile(dataPath, true);
        ownError_ = "The downloaded file could not be stored in the cache.";
        Finalize(false);
        // Must follow Finalize, which copies the status of the transfer; that transfer succeeded,
        // so its code would hide the failed save.
        statusCode_ = AssetsRequestStatusCode::ResourceSaveFailed;
        if (failed) failed(shared_from_this());
        return;
    }
    // Changed before Finalize, which copies this path into the file location. From here on
    // DestinationPath also includes the extension.
    relativeSavePath_ = dataPath;
    downloadedFileLocation_ = dataPath;
    Finalize(true);
    if (succeeded) succeeded(shared_from_this());
}

void AssetFileDownloadRequest::OnFailed() {
    DownloadCallback succeeded, failed;
    DropTransferHandlers(succeeded, failed);
    // Removes whatever the transfer left at the save path. ownError_ is not set here, so Error
    // reports the transfer's text.
    Cache::DeleteFile(relativeSavePath_, true);
    Finalize(false);
    if (failed) failed(shared_from_this());
}

// Takes the status from the transfer in both cases; a caller with a more specific code has to set
// it afterwards. The file location is filled only on success.
void AssetFileDownloadRequest::Finalize(bool successful) {
    isDone_ = true;
    isSuccessful_ = successful;
    statusCode_ = AssetsRequestStatusCode::AnalyzeFileDownloaderStatusCode(
        fileDownloadRequest_->StatusCode());
    if (successful) downloadedFileLocation_ = relativeSavePath_;
}

void AssetFileDownloadRequest::FailWithoutTransfer(std::string error, int32_t statusCode) {
    // Finalize comes first because it would overwrite the given status code.
    Finalize(false);
    ownError_ = std::move(error);
    statusCode_ = statusCode;
}

void AssetRequest::Finish(bool successful) {
    // Also stops a late Finish after CancelDownload from replacing the cancellation result or
    // raising the event twice.
    if (isDone_) return;
    isSuccessful_ = successful;
    if (successful) {
        Log::Info("Asset request has been completed.");
    } else if (error_.empty()) {
        error_ = "Unknown texture request error.";
        statusCode_ = AssetsRequestStatusCode::UnknownError;
        Log::Error("Asset request finished with an unknown error.");
    } else {
        Log::ErrorFormat("Asset request finished with an error: \"{0}\".", error_);
    }
    // Progress listeners of a texture or bundle request run here, while IsDone is still false;
    // Finished listeners run last and see the request done and idle.
    SetProgress(1.0f);
    isDone_ = true;
    state_ = AssetRequestState::Idle;
    RaiseFinished();
}

void AssetRequest::CancelDownload() {
    // Nothing changes unless a download is running, so a request that is idle or already done
    // keeps its result.
    if (state_ != AssetRequestState::Downloading || isDone_) {
        Log::Warning("Cannot cancel request which is currently not downloading file.");
        return;
    }
    if (fileDownloadRequest_) fileDownloadRequest_->CancelDownload();
    isSuccessful_ = false;
    // Replaces any earlier error text and status, so listeners see the cancellation as the cause.
    error_ = *AssetsRequestStatusCode::GetMessage(AssetsRequestStatusCode::ClientClosedRequest);
    statusCode_ = AssetsRequestStatusCode::ClientClosedRequest;
    SetProgress(1.0f);
    isDone_ = true;
    state_ = AssetRequestState::Idle;
    RaiseFinished();
}

}  // namespace Quorvane::Assets
