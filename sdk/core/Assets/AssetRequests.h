#pragma once
// The assets service's requests. All of them live on the main thread; the
// transfers behind them report there. Each request finishes once.

#include <memory>
#include <string>

#include "sdk/core/Assets/IAssetRequests.h"
#include "sdk/core/Web/FileDownloadRequest.h"

namespace Quorvane::Assets {

// One file fetched into the persistent-data folder, with its ".meta" record
// written once the file is complete.
class AssetFileDownloadRequest final
    : public IAssetFileDownloadRequest,
      public std::enable_shared_from_this<AssetFileDownloadRequest> {
public:
    // With appendExtension the file gains the extension that its Content-Type
    // names (temporary files); configured resources keep their cache path.
    AssetFileDownloadRequest(std::string url, std::string relativeSavePath, uint32_t version,
                             int32_t timeout, bool appendExtension);

    bool IsDone() const override { return isDone_; }
    bool IsSuccessful() const override { return isSuccessful_; }
    int32_t StatusCode() const override { return statusCode_; }
    void SetStatusCode(int32_t value) override { statusCode_ = value; }
    std::string Error() const override;
    std::string DestinationPath() const override;
    std::string DownloadedFileLocation() const override { return downloadedFileLocation_; }
    std::string FileUrl() const override { return fileDownloadRequest_->fileUrl; }
    void StartDownload(ProgressCallback downloadProgressChangedTo,
                       DownloadCallback downloadSucceeded,
                       DownloadCallback downloadFailed) override;
    void StartDownload() override { StartDownload({}, {}, {}); }
    void CancelDownload() override { fileDownloadRequest_->CancelDownload(); }

    // Ends the request without a transfer (a cached file, a refusal).
    void Finalize(bool successful);
    void FailWithoutTransfer(std::string error, int32_t statusCode);
    const std::string& RelativeSavePath() const { return relativeSavePath_; }

    // The extension a Content-Type names, by exact text.
    static std::string ExtensionForContentType(const std::optional<std::string>& contentType);

private:
    void OnSucceeded();
    void OnFailed();
    void DropTransferHandlers(DownloadCallback& succeeded, DownloadCallback& failed);

    std::shared_ptr<Web::FileDownloadRequest> fileDownloadRequest_;
    std::string relativeSavePath_;
    uint32_t version_;
    bool appendExtension_;
    bool isDone_ = false;
    bool isSuccessful_ = false;
    bool downloadStarted_ = false;
    int32_t statusCode_ = AssetsRequestStatusCode::Success;
    std::string ownError_;
    std::string downloadedFileLocation_;
    DownloadCallback successCallback_;
    DownloadCallback failureCallback_;
};

class AssetRequest : public virtual IAssetRequest {
public:
    AssetRequestState State() const override { return state_; }
    bool IsDone() const override { return isDone_; }
    bool IsSuccessful() const override { return isSuccessful_; }
    std::string Error() const override { return error_; }
    int32_t StatusCode() const override { return statusCode_; }
    float Progress() const override { return progress_; }
    std::shared_ptr<IAssetFileDownloadRequest> FileDownloadRequest() const override {
        return fileDownloadRequest_;
    }
    // Only while downloading: ends the request at once with
    // ClientClosedRequest; the transfer's own failure that follows is ignored.
    void CancelDownload() override;

    void SetState(AssetRequestState s) { state_ = s; }
    void SetError(std::string e) { error_ = std::move(e); }
    void SetStatusCode(int32_t c) { statusCode_ = c; }
    virtual void SetProgress(float value) { progress_ = value; }
    void SetFileDownloadRequest(std::shared_ptr<IAssetFileDownloadRequest> r) {
        fileDownloadRequest_ = std::move(r);
    }
    // Once; later calls do nothing.
    virtual void Finish(bool successful);

protected:
    virtual void RaiseFinished() {}

private:
    AssetRequestState state_ = AssetRequestState::Idle;
    bool isDone_ = false;
    bool isSuccessful_ = false;
    std::string error_;
    int32_t statusCode_ = AssetsRequestStatusCode::Success;
    float progress_ = 0.0f;
    std::shared_ptr<IAssetFileDownloadRequest> fileDownloadRequest_;
};

// The texture and bundle requests differ only in what they carry.
template <class Interface>
class LoadRequest : public AssetRequest,
                    public Interface,
                    public std::enable_shared_from_this<LoadRequest<Interface>> {
public:
    rt::Event<const std::shared_ptr<Interface>&>& ProgressUpdated() override { return progress_; }
    rt::Event<const std::shared_ptr<Interface>&>& Finished() override { return finished_; }
    void SetProgress(float value) override {
        AssetRequest::SetProgress(value);
        progress_.Raise(Self());
    }

protected:
    void RaiseFinished() override { finished_.Raise(Self()); }
    std::shared_ptr<Interface> Self() { return this->shared_from_this(); }

private:
    rt::Event<const std::shared_ptr<Interface>&> progress_;
    rt::Event<const std::shared_ptr<Interface>&> finished_;
};

class TextureRequest final : public LoadRequest<ITextureRequest> {
public:
    std::shared_ptr<engine::Texture2D> LoadedTexture() const override { return texture_; }
    void SetTexture(std::shared_ptr<engine::Texture2D> t) { texture_ = std::move(t); }

private:
    std::shared_ptr<engine::Texture2D> texture_;
};

class BundleRequest final : public LoadRequest<IBundleRequest> {
public:
    std::shared_ptr<engine::AssetBundle> Bundle() const override { return bundle_; }
    void SetBundle(std::shared_ptr<engine::AssetBundle> b) { bundle_ = std::move(b); }

private:
    std::shared_ptr<engine::AssetBundle> bundle_;
};

}  // namespace Quorvane::Assets
