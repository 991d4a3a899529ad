#pragma once
// Asynchronous HTTP on libcurl. Every call runs on one shared transfer thread
// and ends in exactly one completion, also when it is cancelled, times out or
// cannot start; the completion runs on that thread. Only http and https are
// spoken, redirects included, so a server cannot point a request at a local
// file.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rt::http {

enum class HttpError {
    None,
    Cancelled,
    TimedOut,       // no byte moved for longer than the request allows, or no connection in time
    ConnectFailed,  // no connection (refused, unknown host)
    HttpStatus,     // a download answered with a status outside 200-299
    DiskFull,       // the download's file could not be written: no space
    FileWrite,      // the download's file could not be written otherwise
    BadRequest,     // the request could not be made (bad URL, unsupported scheme)
    Network,        // the transfer broke off (connection dropped, bad answer)
};

struct HttpHeader {
    std::string name;
    std::string value;
};
using HttpHeaders = std::vector<HttpHeader>;

// The first header of that name, compared without letter case.
std::optional<std::string> FindHeader(const HttpHeaders& headers, std::string_view name);

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::string body;         // sent with any method but GET
    std::string contentType;  // of the body; empty: none sent
    // Non-empty: the answer's body streams into this file instead of memory.
    // It is written as "<path>.<n>.part" and renamed over the path only once
    // complete, so the path holds the old file or the whole new one.
    std::string downloadPath;
    std::chrono::milliseconds connectTimeout{30000};
    // Zero: off. Otherwise the call ends TimedOut once no byte has moved for
    // this long; a slow answer that keeps sending never times out.
    std::chrono::milliseconds noProgressTimeout{0};
    // On the transfer thread whenever more bytes arrived; total is -1 when
    // the server gave no length.
    std::function<void(int64_t received, int64_t total)> onProgress;
};

struct HttpResponse {
    long status = 0;      // of the last answer; 0 when none came
    std::string reason;   // its reason phrase ("Not Found")
    HttpHeaders headers;  // of the last answer
    std::string contentType;
    std::string location;  // the Location header as sent, empty when none
    std::string body;      // empty for downloads
    std::string bodySent;
    std::string effectiveUrl;
    int64_t bytesReceived = 0;
    HttpError error = HttpError::None;
    std::string errorText;  // empty when error is None
    int systemError = 0;    // errno of a failed file write

    bool Succeeded() const { return error == HttpError::None; }
};

// One call in flight. Cancel is safe from any thread and at any time; after
// the completion it does nothing.
class HttpCall {
public:
    virtual ~HttpCall() = default;
    virtual void Cancel() = 0;
    virtual bool IsDone() const = 0;
};

struct HttpClientOptions {
    bool followRedirects = true;
    long maxRedirects = 10;
    std::string userAgent = "Wreckway/1.0";
};

class HttpClient {
public:
    using Completion = std::function<void(const HttpResponse&)>;

    explicit HttpClient(HttpClientOptions options = {});

    bool FollowRedirects() const { return followRedirects_.load(); }
    // Applies to calls sent afterwards.
    void SetFollowRedirects(bool value) { followRedirects_.store(value); }

    // The completion runs once on the transfer thread; an exception from it is
    // reported and swallowed.
    std::shared_ptr<HttpCall> Send(HttpRequest request, Completion done) const;
    std::shared_ptr<HttpCall> Get(std::string url, Completion done, HttpHeaders headers = {}) const;
    std::shared_ptr<HttpCall> Post(std::string url, std::string body, std::string contentType,
                                   Completion done, HttpHeaders headers = {}) const;
    // A body of JSON text, sent as application/json.
    std::shared_ptr<HttpCall> PostJson(std::string url, std::string json, Completion done,
                                       HttpHeaders headers = {}) const;

    // Calls still running in the process (tests and shutdown checks).
    static size_t ActiveCalls();

private:
    HttpClientOptions options_;
    std::atomic<bool> followRedirects_;
};

}  // namespace rt::http
