/*
 * Downloads one URL into one file and reports a single outcome through events. The constructors
 * settle the target path, StartDownload checks it and hands the transfer to the HTTP client, and
 * the client's callbacks come back through OnProgress and OnCompleted. OnCompleted turns the
 * client's result into Succeed or FailRequest, and whichever sets the outcome flag first wins. The
 * request must be owned by a shared_ptr before StartDownload, because the callbacks hold a
 * reference to it. A mutex guards the error text and the running call, while the status and
 * progress are atomics.
 */
#include "sdk/core/Web/FileDownloadRequest.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "runtime/core/Exceptions.h"
#include "runtime/format/CompositeFormat.h"
#include "sdk/core/Log.h"
#include "sdk/core/Threading/ThreadUtility.h"
#include "sdk/core/Utility/FileUtility.h"

namespace fs = std::filesystem;

namespace Quorvane::Web {

namespace {

using rt::http::HttpError;
using Utility::FileUtility;

constexpr const char* kDiskFullLog = "Can't start download, because disk is full";
constexpr const char* kDiskFullText = "There is no space on the disk to download the file";

// An exhausted user quota is treated like a full disk.
bool IsDiskFull(int error) {
    return error == ENOSPC || error == EDQUOT;
}

// The last path segment of a URL, percent-decoded, as the platform's file
// name of a URL's local path.
std::string LastSegment(std::string_view url) {
    size_t end = url.find_first_of("?#");
    if (end != std::string_view::npos) url = url.substr(0, end);
    size_t slash = url.rfind('/');
    std::string_view raw = slash == std::string_view::npos ? url : url.substr(slash + 1);
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        // "%41" becomes 4 * 16 + 1 = 65, 'A'. An incomplete or non-hex escape is copied as it
        // stands. Decoding comes after the split, so "%2F" can put a '/' into the result; callers
        // have to check the name.
        if (raw[i] == '%' && i + 2 < raw.size() && hex(raw[i + 1]) >= 0 && hex(raw[i + 2]) >= 0) {
            out += char(hex(raw[i + 1]) * 16 + hex(raw[i + 2]));
            i += 2;
        } else {
            out += raw[i];
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> FileDownloaderStatusCode::GetMessage(int32_t statusCode) {
    switch (statusCode) {
        case Success:
            return "File has been successfully downloaded.";
        case UnknownError:
            return "Unknown file downloading error.";
        case Timeout:
            return "Request timed out.";
        case FileSaveFailed:
            return "Unknown error while saving file on disk.";
        case NoSpaceOnDisk:
            return "Not enough space on disk to save file.";
        case FileAlreadyExist:
            return "Destination target file exists. Set OverwriteIfExists to true, if you want to "
                   "enable file overwrites";
        case BadWebRequest:
            return "Invalid web request.";
        case WebRequestCanceled:
            return "Web request has been cancelled.";
        case ServerError:
            return "Unknown server error.";
        default:
            return std::nullopt;
    }
}

// Redirects, client errors and codes outside 200 to 599 all count as a bad request: 204 is
// Success, 404 BadWebRequest and 503 ServerError.
int32_t FileDownloaderStatusCode::AnalyzeHttpStatusCode(int32_t httpStatusCode) {
    if (httpStatusCode < 200) return BadWebRequest;
    if (httpStatusCode < 300) return Success;
    if (httpStatusCode < 500) return BadWebRequest;
    if (httpStatusCode < 600) return ServerError;
    return BadWebRequest;
}

int32_t CoreWebClient::StatusCode() const {
    std::lock_guard lock(mutex_);
    // Without a response, or with a status of 0, the answer is 400, which AnalyzeHttpStatusCode
    // maps to BadWebRequest.
    return response_ && response_->status > 0 ? int32_t(response_->status) : 400;
}

// Returns a copy made under the lock, so the caller can read it while another thread sets a new
// response.
std::optional<rt::http::HttpResponse> CoreWebClient::response() const {
    std::lock_guard lock(mutex_);
    return response_;
}

void CoreWebClient::SetResponse(rt::http::HttpResponse value) {
    std::lock_guard lock(mutex_);
    response_ = std::move(value);
}

std::atomic<bool> FileDownloadRequest::DispatchEventsToMainThreadByDefault{false};

FileDownloadRequest::FileDownloadRequest(std::string url, std::string path, int32_t timeout)
    : fileUrl(std::move(url)),
      destinationPath(std::move(path)),
      DispatchEventsInMainThread(DispatchEventsToMainThreadByDefault.load()) {
    request.timeout = timeout;
}

FileDownloadRequest::FileDownloadRequest(std::string url, std::string path,
                                         Utility::TargetDirectory targetDirectory, int32_t timeout)
    : FileDownloadRequest(std::move(url), FileUtility::GetGlobalPathToFile(path, targetDirectory),
                          timeout) {
    // A refused path does not throw here. The text is kept, and StartDownload reports it through
    // the normal failure events.
    if (destinationPath.empty()) refusal_ = "The download target '" + path + "' is refused.";
}

FileDownloadRequest::FileDownloadRequest(std::string url, Utility::TargetDirectory targetDirectory,
                                         int32_t timeout)
    : FileDownloadRequest(url,
                          FileUtility::IsSafeFileName(LastSegment(url))
                              ? FileUtility::GetGlobalPathToFile(LastSegment(url), targetDirectory)
                              : std::string(),
                          timeout) {
    if (destinationPath.empty())
        refusal_ = "The URL '" + fileUrl + "' does not end in a file name that can be used.";
}

std::string FileDownloadRequest::Error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

std::optional<std::string> FileDownloadRequest::ResponseHeader(std::string_view name) const {
    auto r = request.response();
    if (!r) return std::nullopt;
    return rt::http::FindHeader(r->headers, name);
}

void FileDownloadRequest::StartDownload() {
    // A request runs once: further calls do nothing, even after a failure.
    if (started_.exchange(true)) return;
    if (destinationPath.empty()) {
        FailRequest(refusal_.empty() ? "The download has no target file." : refusal_,
                    FileDownloaderStatusCode::BadWebRequest);
        return;
    }
    std::error_code ec;
    if (!OverwriteIfExists && fs::exists(destinationPath, ec)) {
        FailRequest(
            rt::Format("Destination target file ({0}) exists. Set OverwriteIfExists to true, if "
                       "you want to enable file overwrites.",
                       destinationPath),
            FileDownloaderStatusCode::FileAlreadyExist);
        return;
    }
    fs::path parent = fs::path(destinationPath).parent_path();
    // A bare file name has no parent part, so there is no folder to create.
    if (!parent.empty() && !fs::is_directory(parent, ec)) {
        fs::create_directories(parent, ec);
        // A full disk ends in the failure events, while any other folder error is thrown to the
        // caller of StartDownload.
        if (ec) {
            if (IsDiskFull(ec.value())) {
                Log::Error(kDiskFullLog);
                FailRequest(kDiskFullText, FileDownloaderStatusCode::NoSpaceOnDisk);
                return;
            }
            throw rt::IOException(ec.message());
        }
    }

    rt::http::HttpRequest rq;
    rq.url = fileUrl;
    rq.downloadPath = destinationPath;
    // A time-out of zero or less becomes 1 ms. The no-progress limit goes up to the next 500 ms
    // step: 1200 gives (2 + 1) * 500 = 1500, and 1 gives 500.
    int32_t timeout = std::max<int32_t>(request.timeout, 1);
    rq.connectTimeout = std::chrono::milliseconds(timeout);
    // The watch checks every 500 ms and gives up on the check after the
    // time-out's count of steps without progress.
    rq.noProgressTimeout = std::chrono::milliseconds((timeout / 500 + 1) * 500);
    // Both callbacks hold this pointer, so the request lives on while the client keeps them, even
    // if the caller drops its own reference.
    auto self = shared_from_this();
    rq.onProgress = [self](int64_t received, int64_t total) { self->OnProgress(received, total); };
    auto call = request.Client().Send(
        std::move(rq), [self](const rt::http::HttpResponse& r) { self->OnCompleted(r); });
    std::lock_guard lock(mutex_);
    call_ = std::move(call);
}

void FileDownloadRequest::CancelDownload() {
    std::shared_ptr<rt::http::HttpCall> call;
    {
        std::lock_guard lock(mutex_);
        // Copied out so that Cancel runs without the lock; a completion raised from inside it
        // would need the same mutex in FailRequest. Before a call is stored, cancelling does
        // nothing.
        call = call_;
    }
    if (call) call->Cancel();
}

void FileDownloadRequest::OnProgress(int64_t received, int64_t total) {
    // An unknown total counts as 0 percent. 250 of 1000 bytes gives 25, stored below as 0.25.
    int percentage = total > 0 ? int(received * 100 / total) : 0;
    // Events are raised only when the whole percentage changes, not for each block received.
    if (lastPercentage_.exchange(percentage) == percentage) return;
    progress_.store(float(percentage) / 100.0f);
    ExecuteEvent(DownloadProgressChanged);
    ExecuteEvent(DownloadProgressChangedTo, progress_.load());
}

void FileDownloadRequest::OnCompleted(const rt::http::HttpResponse& r) {
    // Stored before the outcome is decided: the default branch reads the status from it, and event
    // handlers may ask for response headers.
    request.SetResponse(r);
    switch (r.error) {
        case HttpError::None:
            Succeed();
            return;
        case HttpError::Cancelled:
            FailRequest("Request has been cancelled.",
                        FileDownloaderStatusCode::WebRequestCanceled);
            return;
        case HttpError::TimedOut:
            // The dereference is valid because GetMessage has a text for Timeout; it returns
            // nothing only for unknown codes.
            FailRequest(*FileDownloaderStatusCode::GetMessage(FileDownloaderStatusCode::Timeout),
                        FileDownloaderStatusCode::Timeout);
            return;
        case HttpError::DiskFull:
            FailRequest(kDiskFullText, FileDownloaderStatusCode::NoSpaceOnDisk);
            return;
        case HttpError::FileWrite:
            FailRequest("Unhandled IO exception during file download.\n" + r.errorText + " ",
                        FileDownloaderStatusCode::FileSaveFailed);
            return;
        default:
            FailRequest(r.errorText,
                        FileDownloaderStatusCode::AnalyzeHttpStatusCode(request.StatusCode()));
            return;
    }
}

void FileDownloadRequest::Succeed() {
    // Shared with FailRequest, so only the first outcome sets the status and raises events.
    if (outcome_.exchange(true)) return;
    statusCode_.store(FileDownloaderStatusCode::Success);
    completed_.store(true, std::memory_order_release);
    ExecuteEvent(Succeded);
    ExecuteEvent(Executed);
}

void FileDownloadRequest::FailRequest(std::string text, int32_t code) {
    if (outcome_.exchange(true)) return;
    {
        std::lock_guard lock(mutex_);
        error_ = std::move(text);
    }
    // A failure must not carry the success code. This happens when the client reports an error
    // although the HTTP status was in the 200 range.
    statusCode_.store(
        code == FileDownloaderStatusCode::Success ? FileDownloaderStatusCode::UnknownError : code);
    // Set after the error and status, with release order, so a thread that sees it through an
    // acquire load also sees both.
    completed_.store(true, std::memory_order_release);
    ExecuteEvent(Failed);
    ExecuteEvent(Executed);
}

template <class... A>
void FileDownloadRequest::ExecuteEvent(rt::Event<A...>& event, A... args) {
    if (event.Empty()) return;
    if (DispatchEventsInMainThread) {
        // The event is captured by reference, so it must be a member of this request; self keeps
        // it alive until the main thread has run the closure. The arguments are copied.
        Threading::ThreadUtility::ExecuteOnMainThread(
            [self = shared_from_this(), &event, args...] { event.Raise(args...); });
    } else {
        event.Raise(args...);
    }
}

}  // namespace Quorvane::Web
