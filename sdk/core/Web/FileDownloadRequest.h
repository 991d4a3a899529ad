#pragma once
// Downloads one URL into one file off the main thread and tells progress and
// exactly one outcome through events, raised on the transfer thread or, when
// asked, through the main-thread queue. Create it with std::make_shared: a
// running download keeps it alive.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "runtime/core/Event.h"
#include "runtime/http/HttpClient.h"
#include "sdk/core/Utility/TargetDirectory.h"

namespace Quorvane::Web {

struct FileDownloaderStatusCode {
    static constexpr int32_t Success = 0;
    static constexpr int32_t UnknownError = 1;
    static constexpr int32_t Timeout = 2;
    static constexpr int32_t FileSaveFailed = 100;
    static constexpr int32_t NoSpaceOnDisk = 101;
    static constexpr int32_t FileAlreadyExist = 102;
    static constexpr int32_t BadWebRequest = 400;
    static constexpr int32_t WebRequestCanceled = 401;
    static constexpr int32_t ServerError = 500;

    // Nothing for a value that is not one of the above.
    static std::optional<std::string> GetMessage(int32_t statusCode);
    static int32_t AnalyzeHttpStatusCode(int32_t httpStatusCode);
};

// The HTTP client of file downloads with its time-out and its last answer.
class CoreWebClient {
public:
    static constexpr int32_t DefaultTimeout = 60000;

    int32_t timeout = DefaultTimeout;  // milliseconds

    // The HTTP status of the last answer, 400 when none came.
    int32_t StatusCode() const;
    std::optional<rt::http::HttpResponse> response() const;
    void SetResponse(rt::http::HttpResponse value);
    const rt::http::HttpClient& Client() const { return client_; }

private:
    rt::http::HttpClient client_;
    mutable std::mutex mutex_;
    std::optional<rt::http::HttpResponse> response_;
};

class FileDownloadRequest : public std::enable_shared_from_this<FileDownloadRequest> {
public:
    static std::atomic<bool> DispatchEventsToMainThreadByDefault;

    // The path as given.
    FileDownloadRequest(std::string fileUrl, std::string destinationPath,
                        int32_t timeout = CoreWebClient::DefaultTimeout);
    // The path under a folder (refused, so the download fails, when it
    // would leave it).
    FileDownloadRequest(std::string fileUrl, std::string destinationPath,
                        Utility::TargetDirectory targetDirectory,
                        int32_t timeout = CoreWebClient::DefaultTimeout);
    // The URL's last path segment as the file name under a folder; a segment
    // that is no plain file name (a separator, "..", an encoded slash) makes
    // the download fail.
    FileDownloadRequest(std::string fileUrl, Utility::TargetDirectory targetDirectory,
                        int32_t timeout = CoreWebClient::DefaultTimeout);

    const std::string fileUrl;
    const std::string destinationPath;  // empty when refused
    CoreWebClient request;

    rt::Event<float> DownloadProgressChangedTo;
    rt::Event<> DownloadProgressChanged;
    rt::Event<> Succeded;
    rt::Event<> Failed;
    rt::Event<> Executed;  // after Succeded or Failed

    bool OverwriteIfExists = false;
    bool DispatchEventsInMainThread = false;

    float DownloadProgress() const { return progress_.load(); }
    bool Completed() const { return completed_.load(std::memory_order_acquire); }
    // Empty on success and before the outcome.
    std::string Error() const;
    int32_t StatusCode() const { return statusCode_.load(); }
    // A header of the final answer, once there is one.
    std::optional<std::string> ResponseHeader(std::string_view name) const;

    // Once; later calls are ignored. An outcome found before anything is sent
    // (existing target, no folder) is reported at once.
    void StartDownload();
    // The outcome is then Failed with WebRequestCanceled, unless another
    // outcome came first.
    void CancelDownload();

private:
    void OnProgress(int64_t received, int64_t total);
    void OnCompleted(const rt::http::HttpResponse& response);
    void Succeed();
    void FailRequest(std::string text, int32_t code);
    template <class... A>
    void ExecuteEvent(rt::Event<A...>& event, A... args);

    std::atomic<bool> started_{false};
    std::atomic<bool> outcome_{false};  // the one outcome is claimed
    std::atomic<bool> completed_{false};
    std::atomic<float> progress_{0.0f};
    std::atomic<int> lastPercentage_{-1};
    std::atomic<int32_t> statusCode_{FileDownloaderStatusCode::Success};
    mutable std::mutex mutex_;
    std::string error_;
    std::string refusal_;  // why destinationPath is empty
    std::shared_ptr<rt::http::HttpCall> call_;
};

}  // namespace Quorvane::Web
