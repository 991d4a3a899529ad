/*
 * Runs HTTP calls from any thread on a single background thread that drives a curl multi handle.
 * HttpClient packs a request into a Transfer and queues it in Transport; the Run loop starts it,
 * lets curl fill the response through callbacks, and watches for cancellation and stalls. Whatever
 * the outcome, a call ends in Deliver, which settles the download file, frees the handle and runs
 * the completion. The queue, the cancel list and the counters are guarded by mutex_, while the
 * running transfers and their curl handles belong to the transfer thread. Completions run with
 * that mutex released, so they may send further calls.
 */
#include "runtime/http/HttpClient.h"

#include <curl/curl.h>

#include <strings.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "runtime/core/Executor.h"
#include "runtime/core/Threads.h"

namespace rt::http {

namespace {

using Clock = std::chrono::steady_clock;

// Line ends are stripped from the back because curl hands OnHeader each line with its CR LF still
// attached.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

class Transport;

// The part of a call shared between the caller and the transfer thread. It is held by shared_ptr,
// so the caller's handle stays valid after the Transfer is gone. id is set in Transport::Start
// before the caller receives the handle.
struct CallState final : HttpCall {
    uint64_t id = 0;
    std::atomic<bool> done{false};
    std::atomic<bool> cancelRequested{false};

    void Cancel() override;
    bool IsDone() const override { return done.load(std::memory_order_acquire); }
};

// Everything one call needs while queued or running. curl keeps raw pointers to this object, to
// its error buffer and to the request body, so it lives on the heap and changes owner without
// changing address.
struct Transfer {
    std::shared_ptr<CallState> call;
    HttpRequest request;
    HttpClientOptions options;
    bool followRedirects = true;
    HttpClient::Completion done;
    HttpResponse response;

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    FILE* file = nullptr;
    std::string partPath;
    int writeErrno = 0;
    Clock::time_point lastProgress;
    // -1 means no progress report has come yet, which OnProgress tells apart from a report of zero
    // bytes.
    int64_t reportedBytes = -1;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // A handle that was added to the multi handle must have been removed from it before this runs;
    // Finish sees to that.
    ~Transfer() {
        if (file) std::fclose(file);
        if (headerList) curl_slist_free_all(headerList);
        if (easy) curl_easy_cleanup(easy);
    }
};

// Receives one header line per call. It returns the full size for lines it ignores too, since curl
// takes any other count as an error and aborts.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (line.substr(0, 5) == "HTTP/") {
        // A new answer (after a redirect or an interim 100): forget the last.
        t->response.headers.clear();
        // In "HTTP/1.1 404 Not Found" the reason is what follows the second space; a status line
        // without one leaves it empty.
        size_t sp = line.find(' ');
        if (sp != std::string_view::npos) {
            size_t sp2 = line.find(' ', sp + 1);
            t->response.reason = sp2 == std::string_view::npos
                                     ? std::string()
                                     : std::string(Trim(line.substr(sp2 + 1)));
        }
        return size * count;
    }
    // Splitting at the first colon keeps later ones in the value, as in a Location with a port.
    // The blank line that ends the headers has no colon and is skipped.
    size_t colon = line.find(':');
    if (colon != std::string_view::npos)
        t->response.headers.push_back(
            {std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1)))});
    return size * count;
}

// Sends body bytes to the download file or to memory. For a download with a status outside 200-299
// it claims the bytes as handled, so the transfer runs to its end and Completed can report the
// status.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (t->file) {
        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299) return n;  // an error page is never saved
        if (std::fwrite(data, 1, n, t->file) != n) {
            // Never left at zero, because Completed uses a non-zero writeErrno to tell a failed
            // file write from other write errors.
            t->writeErrno = errno ? errno : EIO;
            return 0;  // aborts the transfer with a write error
        }
    } else {
        t->response.body.append(data, n);
    }
    t->response.bytesReceived += int64_t(n);
    return n;
}

// Called by curl during a transfer, also when nothing moves. It restarts the stall clock, passes
// on download progress and, by returning 1, aborts a cancelled call.
int OnProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t ulNow) {
    auto* t = static_cast<Transfer*>(user);
    int64_t moved = int64_t(dlNow) + int64_t(ulNow);
    if (moved != t->reportedBytes) {
        // The first report usually says zero bytes; it must not restart the clock that Begin has
        // set. After that any change in the count is taken as movement.
        if (t->reportedBytes >= 0 || moved > 0) t->lastProgress = Clock::now();
        t->reportedBytes = moved;
        if (t->request.onProgress && dlNow > 0) {
            // An exception must not unwind through curl's C code, so it is caught here.
            try {
                t->request.onProgress(int64_t(dlNow), dlTotal > 0 ? int64_t(dlTotal) : -1);
            } catch (...) {
                ReportUnhandled("rt::http progress", std::current_exception());
            }
        }
    }
    return t->call->cancelRequested.load(std::memory_order_relaxed) ? 1 : 0;
}

// For status 404 with reason "Not Found" this gives "The remote server returned an error: (404)
// Not Found."
std::string StatusText(const HttpResponse& r) {
    std::string text = "The remote server returned an error: (" + std::to_string(r.status) + ")";
    if (!r.reason.empty()) text += " " + r.reason;
    return text + ".";
}

// The one transfer thread with its curl multi handle. Created on first use and
// kept for the life of the process.
class Transport {
public:
    // Allocated and never deleted, so the detached thread cannot outlive the object it works on,
    // even while the process exits.
    static Transport& Instance() {
        static Transport* t = new Transport();
        return *t;
    }

    // Queues a transfer and wakes the thread. The call pointer is copied first, because t is given
    // away inside the lock and may have finished before this returns.
    std::shared_ptr<HttpCall> Start(std::unique_ptr<Transfer> t) {
        auto call = t->call;
        {
            std::lock_guard lock(mutex_);
            call->id = ++nextId_;
            pending_.push_back(std::move(t));
            // Counted from queueing on, so ActiveCalls includes waiting calls; Deliver takes it
            // off again.
            ++active_;
        }
        // curl_multi_wakeup may be called from another thread. If the loop is not polling at that
        // moment, its next poll returns at once, so the wake-up is not lost.
        curl_multi_wakeup(multi_);
        return call;
    }

    void RequestCancel(uint64_t id) {
        {
            std::lock_guard lock(mutex_);
            cancels_.push_back(id);
        }
        curl_multi_wakeup(multi_);
    }

    size_t Active() {
        std::lock_guard lock(mutex_);
        return active_;
    }

private:
    // The order matters: curl is set up and multi_ exists before the thread starts, as Run uses it
    // immediately.
    Transport() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
        thread_ = StartNamedThread("rt-http", [this] { Run(); });
        thread_.detach();
    }

    // Each round takes work from the queues under the lock, then starts, cancels, drives and
    // finishes transfers without it. Deliver locks mutex_ again and completions may call Send, so
    // holding the lock here would deadlock.
    void Run() {
        for (;;) {
            std::deque<std::unique_ptr<Transfer>> adds;
            std::vector<uint64_t> cancels;
            {
                std::lock_guard lock(mutex_);
                // Calls beyond the limit wait here, unstarted, so that their
                // watch does not run while they are not on the wire.
                while (!pending_.empty() && running_.size() + adds.size() < kMaxRunning) {
                    // adds counts towards the limit because its transfers are not in running_ yet:
                    // with 120 running and 10 waiting, 8 are taken now.
                    adds.push_back(std::move(pending_.front()));
                    pending_.pop_front();
                }
                cancels.swap(cancels_);
                // Waiting calls that were cancelled end now, not when their turn comes.
                for (auto it = pending_.begin(); it != pending_.end();) {
                    if ((*it)->call->cancelRequested.load()) {
                        // These may exceed the limit, but Begin sees the flag and ends them
                        // without using a slot.
                        adds.push_back(std::move(*it));
                        it = pending_.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
            for (auto& t : adds) Begin(std::move(t));
            for (uint64_t id : cancels) {
                auto it = running_.find(id);
                if (it == running_.end()) continue;  // finished meanwhile, or not begun
                Finish(it->first, HttpError::Cancelled, "Request has been cancelled.");
            }
            int still = 0;
            curl_multi_perform(multi_, &still);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                void* user = nullptr;
                // Begin stored the Transfer pointer in the handle; this gets it back from curl's
                // message.
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &user);
                // Removes the handle and so invalidates msg, which must not be read afterwards.
                Completed(static_cast<Transfer*>(user), msg->data.result);
            }
            // Comes after the finished transfers are collected, so one that has just completed is
            // not reported as timed out.
            CheckStalls();
            // The short wait keeps stall checks frequent while calls run. When idle, new work cuts
            // the long wait short through curl_multi_wakeup.
            int waitMs = running_.empty() ? 1000 : 20;
            curl_multi_poll(multi_, nullptr, 0, waitMs, nullptr);
        }
    }

    // Sets up the curl handle and moves the transfer into running_. Failures before that go
    // directly to Deliver, since Finish would find no entry for the id and the completion would
    // never run.
    void Begin(std::unique_ptr<Transfer> t) {
        if (t->call->cancelRequested.load()) {
            Deliver(std::move(t), HttpError::Cancelled, "Request has been cancelled.");
            return;
        }
        const HttpRequest& rq = t->request;
        // Copied, not moved: curl reads the request's own body during the transfer.
        t->response.bodySent = rq.body;
        t->easy = curl_easy_init();
        if (!t->easy) {
            Deliver(std::move(t), HttpError::BadRequest, "The request could not be created.");
            return;
        }
        if (!rq.downloadPath.empty()) {
            // A name of its own per call: two calls for one path never share a part.
            t->partPath = rq.downloadPath + "." + std::to_string(t->call->id) + ".part";
            t->file = std::fopen(t->partPath.c_str(), "wb");
            if (!t->file) {
                // errno is saved first, as later calls may overwrite it.
                int e = errno;
                t->response.systemError = e;
                bool full = e == ENOSPC || e == EDQUOT;
                Deliver(std::move(t), full ? HttpError::DiskFull : HttpError::FileWrite,
                        std::string("Cannot open the download file: ") + std::strerror(e));
                return;
            }
        }
        CURL* e = t->easy;
        curl_easy_setopt(e, CURLOPT_URL, rq.url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, t->followRedirects ? 1L : 0L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, t->options.maxRedirects);
        curl_easy_setopt(e, CURLOPT_USERAGENT, t->options.userAgent.c_str());
        // Keeps curl from using signals for its timeouts, which does not work in a process with
        // several threads.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(rq.connectTimeout.count()));
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
        curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
        if (rq.method == "GET") {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        } else {
            if (rq.method == "POST") {
                // Uses curl's own POST mode, while other methods replace the verb text. HEAD also
                // needs NOBODY, or curl would wait for a body that never comes.
                curl_easy_setopt(e, CURLOPT_POST, 1L);
            } else {
                curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, rq.method.c_str());
                if (rq.method == "HEAD") curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
            }
            if (rq.method != "HEAD") {
                // With the size given, a body containing zero bytes goes out whole; otherwise curl
                // would measure it as a C string.
                curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(rq.body.size()));
                // curl stores this pointer without copying, so request.body must stay unchanged
                // until the transfer ends.
                curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->request.body.data());
            }
        }
        auto add = [&](const std::string& line) {
            // A failed append returns null; keeping the old list then loses that one line instead
            // of the whole list.
            if (curl_slist* n = curl_slist_append(t->headerList, line.c_str())) t->headerList = n;
        };
        if (!rq.contentType.empty()) add("Content-Type: " + rq.contentType);
        add("Expect:");  // no 100-continue round trip for bodies
        for (const auto& h : rq.headers) {
            if (h.name.find_first_of("\r\n:") != std::string::npos ||
                h.value.find_first_of("\r\n") != std::string::npos)
                continue;  // a header cannot smuggle another line in
            add(h.name + ": " + h.value);
        }
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);

        // The stall clock starts here, so time spent waiting in the queue does not count.
        t->lastProgress = Clock::now();
        if (curl_multi_add_handle(multi_, e) != CURLM_OK) {
            Deliver(std::move(t), HttpError::BadRequest, "The request could not be started.");
            return;
        }
        // Read before t is moved into the map, after which it is null.
        uint64_t id = t->call->id;
        running_.emplace(id, std::move(t));
    }

    // Translates curl's result into an HttpError. Finish destroys the Transfer, so raw and r are
    // dangling afterwards and each branch returns straight away.
    void Completed(Transfer* raw, CURLcode code) {
        uint64_t id = raw->call->id;
        HttpResponse& r = raw->response;
        curl_easy_getinfo(raw->easy, CURLINFO_RESPONSE_CODE, &r.status);
        if (code == CURLE_OK) {
            // A bad status is an error for downloads alone; a call that answers in memory succeeds
            // with status 404 and leaves the judgement to its caller.
            if (!raw->request.downloadPath.empty() && (r.status < 200 || r.status > 299)) {
                Finish(id, HttpError::HttpStatus, StatusText(r));
                return;
            }
            Finish(id, HttpError::None, {});
            return;
        }
        switch (code) {
            case CURLE_WRITE_ERROR:
                if (raw->writeErrno) {
                    r.systemError = raw->writeErrno;
                    bool full = raw->writeErrno == ENOSPC || raw->writeErrno == EDQUOT;
                    Finish(id, full ? HttpError::DiskFull : HttpError::FileWrite,
                           std::string("Cannot write the download file: ") +
                               std::strerror(raw->writeErrno));
                    return;
                }
                break;
            case CURLE_ABORTED_BY_CALLBACK:
                // OnProgress aborts when cancellation was requested, which is how this code
                // arises.
                Finish(id, HttpError::Cancelled, "Request has been cancelled.");
                return;
            case CURLE_OPERATION_TIMEDOUT:
                Finish(id, HttpError::TimedOut, "Request timed out.");
                return;
            case CURLE_COULDNT_CONNECT:
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_RESOLVE_PROXY:
                Finish(id, HttpError::ConnectFailed, ErrorText(raw, code));
                return;
            case CURLE_UNSUPPORTED_PROTOCOL:
            case CURLE_URL_MALFORMAT:
                Finish(id, HttpError::BadRequest, ErrorText(raw, code));
                return;
            default:
                break;
        }
        Finish(id, HttpError::Network, ErrorText(raw, code));
    }

    // Prefers curl's detailed message and falls back to the general text for the code while the
    // buffer is still empty.
    static std::string ErrorText(Transfer* t, CURLcode code) {
        return t->errorBuffer[0] ? std::string(t->errorBuffer) : curl_easy_strerror(code);
    }

    void CheckStalls() {
        if (running_.empty()) return;
        auto now = Clock::now();
        // Ids are collected first because Finish erases from running_, which would invalidate the
        // loop's iterator.
        std::vector<uint64_t> stalled;
        for (auto& [id, t] : running_) {
            auto limit = t->request.noProgressTimeout;
            if (limit.count() > 0 && now - t->lastProgress > limit) stalled.push_back(id);
        }
        for (uint64_t id : stalled) Finish(id, HttpError::TimedOut, "Request timed out.");
    }

    // Ends a running transfer.
    void Finish(uint64_t id, HttpError error, std::string text) {
        auto it = running_.find(id);
        // The id may already have ended by another route; returning here is what limits a call to
        // one completion.
        if (it == running_.end()) return;
        std::unique_ptr<Transfer> t = std::move(it->second);
        running_.erase(it);
        // Must precede Deliver, which destroys the handle: curl wants it out of the multi handle
        // before cleanup.
        curl_multi_remove_handle(multi_, t->easy);
        Deliver(std::move(t), error, std::move(text));
    }

    // The single place a call ends: closes the file, keeps or drops it, and
    // runs the completion.
    void Deliver(std::unique_ptr<Transfer> t, HttpError error, std::string text) {
        HttpResponse& r = t->response;
        if (t->easy) {
            char* url = nullptr;
            // The address belongs to the curl handle, so it is copied before t.reset() frees it.
            if (curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url)
                r.effectiveUrl = url;
            // Cancelled and stalled calls skip Completed, so their status is still unset here.
            if (r.status == 0) curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &r.status);
        }
        if (auto v = FindHeader(r.headers, "Content-Type")) r.contentType = *v;
        if (auto v = FindHeader(r.headers, "Location")) r.location = *v;
        if (t->file) {
            // Buffered bytes may meet a full disk only now. Such a failure turns a success into an
            // error, but does not replace an earlier one.
            bool ok = std::fflush(t->file) == 0;
            if (!ok && error == HttpError::None) {
                int e = errno ? errno : EIO;
                r.systemError = e;
                error = (e == ENOSPC || e == EDQUOT) ? HttpError::DiskFull : HttpError::FileWrite;
                text = std::string("Cannot write the download file: ") + std::strerror(e);
            }
            std::fclose(t->file);
            t->file = nullptr;
            std::error_code ec;
            if (error == HttpError::None) {
                std::filesystem::rename(t->partPath, t->request.downloadPath, ec);
                if (ec) {
                    error = HttpError::FileWrite;
                    // The text is built before remove reuses ec and overwrites the reason.
                    text = "Cannot move the download into place: " + ec.message();
                    std::filesystem::remove(t->partPath, ec);
                }
            } else {
                std::filesystem::remove(t->partPath, ec);
            }
        }
        r.error = error;
        r.errorText = std::move(text);
        // The handle, the completion and the response are taken out first, since the next step
        // destroys the Transfer.
        auto call = t->call;
        auto done = std::move(t->done);
        HttpResponse response = std::move(t->response);
        t.reset();  // the handle is gone before anyone hears of the outcome
        // Set before the completion runs, so IsDone is already true inside it and a Cancel from
        // there does nothing.
        call->done.store(true, std::memory_order_release);
        {
            std::lock_guard lock(mutex_);
            --active_;
        }
        if (done) {
            try {
                // Runs on the transfer thread: while it blocks, no other transfer moves.
                done(response);
            } catch (...) {
                ReportUnhandled("rt::http completion", std::current_exception());
            }
        }
    }

    CURLM* multi_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::deque<std::unique_ptr<Transfer>> pending_;
    std::vector<uint64_t> cancels_;
    uint64_t nextId_ = 0;
    size_t active_ = 0;
    static constexpr size_t kMaxRunning = 128;
    std::unordered_map<uint64_t, std::unique_ptr<Transfer>> running_;  // transfer thread only
};

// The flag is set before the id is posted, because Run and Begin look at the flag for calls that
// have not started. The exchange lets a single caller post the id, however many cancel at once.
void CallState::Cancel() {
    if (done.load(std::memory_order_acquire)) return;
    if (cancelRequested.exchange(true)) return;
    Transport::Instance().RequestCancel(id);
}

}  // namespace

// Lengths are compared first, so "Content" does not match "Content-Type", and strncasecmp stays
// within a view that may lack a terminator.
std::optional<std::string> FindHeader(const HttpHeaders& headers, std::string_view name) {
    for (const auto& h : headers)
        if (h.name.size() == name.size() &&
            ::strncasecmp(h.name.data(), name.data(), name.size()) == 0)
            return h.value;
    return std::nullopt;
}

// followRedirects_ reads options_, not the moved-from parameter; this relies on options_ being
// declared first.
HttpClient::HttpClient(HttpClientOptions options)
    : options_(std::move(options)), followRedirects_(options_.followRedirects) {}

// Copies the options and the redirect setting into the transfer, so later changes do not reach a
// call already sent and the client may be destroyed while it runs.
std::shared_ptr<HttpCall> HttpClient::Send(HttpRequest request, Completion done) const {
    auto t = std::make_unique<Transfer>();
    t->call = std::make_shared<CallState>();
    t->request = std::move(request);
    t->options = options_;
    t->followRedirects = followRedirects_.load();
    t->done = std::move(done);
    return Transport::Instance().Start(std::move(t));
}

std::shared_ptr<HttpCall> HttpClient::Get(std::string url, Completion done,
                                          HttpHeaders headers) const {
    HttpRequest r;
    r.url = std::move(url);
    r.headers = std::move(headers);
    return Send(std::move(r), std::move(done));
}

std::shared_ptr<HttpCall> HttpClient::Post(std::string url, std::string body,
                                           std::string contentType, Completion done,
                                           HttpHeaders headers) const {
    HttpRequest r;
    r.method = "POST";
    r.url = std::move(url);
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    r.headers = std::move(headers);
    return Send(std::move(r), std::move(done));
}

std::shared_ptr<HttpCall> HttpClient::PostJson(std::string url, std::string json, Completion done,
                                               HttpHeaders headers) const {
    return Post(std::move(url), std::move(json), "application/json", std::move(done),
                std::move(headers));
}

// Creates the transport, and with it the thread, if no call was sent before. A call leaves the
// count just before its completion runs, so zero does not mean the last completion has returned.
size_t HttpClient::ActiveCalls() {
    return Transport::Instance().Active();
}

}  // namespace rt::http
