/*
 * Gives the queue query and the impression report their common helpers: building request
 * addresses, deciding whether the advertising identifier may be sent, masking it for logs, naming
 * HTTP statuses and running a call later. Delay passes a call to the function set by
 * SetDelayFunction or, without one, to a single timer thread that keeps waiting calls sorted by
 * due time. That thread starts with the first call it is given and is joined at process exit.
 */
#include "sdk/crosspromo/Telk/TelkTypes.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "runtime/core/Exceptions.h"
#include "sdk/core/AdvertisingId/IAdvertisingIdService.h"
#include "sdk/core/Log.h"
#include "sdk/crosspromo/Url.h"

namespace Quorvane::CrossPromo::Telk {

// Statuses missing from the table come back as digits: 418 gives "418", and the 0 that the queue
// query passes when no HTTP answer came gives "0".
std::string StatusCodeName(long status) {
    static const std::map<long, const char*> names = {
        {100, "Continue"},
        {101, "SwitchingProtocols"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "NonAuthoritativeInformation"},
        {204, "NoContent"},
        {205, "ResetContent"},
        {206, "PartialContent"},
        {300, "MultipleChoices"},
        {301, "MovedPermanently"},
        {302, "Found"},
        {303, "SeeOther"},
        {304, "NotModified"},
        {305, "UseProxy"},
        {307, "TemporaryRedirect"},
        {308, "PermanentRedirect"},
        {400, "BadRequest"},
        {401, "Unauthorized"},
        {402, "PaymentRequired"},
        {403, "Forbidden"},
        {404, "NotFound"},
        {405, "MethodNotAllowed"},
        {406, "NotAcceptable"},
        {407, "ProxyAuthenticationRequired"},
        {408, "RequestTimeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "LengthRequired"},
        {412, "PreconditionFailed"},
        {413, "RequestEntityTooLarge"},
        {414, "RequestUriTooLong"},
        {415, "UnsupportedMediaType"},
        {416, "RequestedRangeNotSatisfiable"},
        {417, "ExpectationFailed"},
        {421, "MisdirectedRequest"},
        {422, "UnprocessableEntity"},
        {426, "UpgradeRequired"},
        {429, "TooManyRequests"},
        {500, "InternalServerError"},
        {501, "NotImplemented"},
        {502, "BadGateway"},
        {503, "ServiceUnavailable"},
        {504, "GatewayTimeout"},
        {505, "HttpVersionNotSupported"},
    };
    auto it = names.find(status);
    return it == names.end() ? std::to_string(status) : std::string(it->second);
}

std::string ServiceAddress(const std::string& serviceUrl, const std::string& path) {
    auto address = ReplacePath(serviceUrl, path);
    if (!address) throw rt::ArgumentException("Invalid URI: The format of the URI could not be determined.");
    return *address;
}

std::string MaskedForLog(std::string body, const std::string& idfa) {
    // An empty identifier must leave here: it would match at every position and the loop below
    // would never end. The zero identifier names nobody, so it may stay readable.
    if (idfa.empty() || idfa == ZeroIdentifier) return body;
    std::string masked = AdvertisingId::MaskIdentifier(idfa);
    // The search goes on behind the inserted mask, so the mask itself is never searched. With a
    // match at 10 and a mask of 8 characters, it resumes at 18.
    for (size_t at = body.find(idfa); at != std::string::npos; at = body.find(idfa, at + masked.size()))
        body.replace(at, idfa.size(), masked);
    return body;
}

// An address that cannot be parsed gives false, and callers then send the zero identifier.
bool MayCarryIdentifier(const std::string& serviceUrl) {
    auto p = ParseUrl(serviceUrl);
    return p && (p->scheme == "https" || IsLoopbackUrl(serviceUrl));
}

std::string IdentifierFromAnswer(const AdvertisingId::AdvertisingIdInfo& info) {
    // Checked before the error message, so a platform without support is logged as information and
    // not as an error.
    if (!info.IsSupported) {
        Log::Info("[telk] This platform does not support advertising identifier.");
        return ZeroIdentifier;
    }
    if (!info.ErrorMessage.empty()) {
        Log::Error("[telk] There was an error fetching advertising identifier " + info.ErrorMessage);
        return ZeroIdentifier;
    }
    return info.Id;
}

namespace {
// One thread for every waiting call; what is still waiting at exit is dropped.
class Timer {
public:
    static Timer& Instance() {
        static Timer timer;
        return timer;
    }
    void After(double seconds, std::function<void()> fn) {
        auto due = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(seconds));
        {
            std::lock_guard lock(mutex_);
            // Started under the lock, so two first calls at once cannot start two threads.
            if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
            // A multimap, because two calls may share a due time; those run in the order they were
            // added.
            due_.emplace(due, std::move(fn));
        }
        wake_.notify_all();
    }
    ~Timer() {
        {
            // Set under the lock, so the worker cannot miss it between testing the flag and
            // starting to wait.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (due_.empty()) {
                wake_.wait(lock);
                continue;
            }
            auto first = due_.begin();
            // Only this thread removes entries, so the iterator stays valid while the lock is
            // given up. A wake-up before the time means a new entry or a stop, so the loop looks
            // again: if a call due in 1 s arrives during a 3 s wait, the shorter wait takes over.
            if (wake_.wait_until(lock, first->first) == std::cv_status::no_timeout) continue;
            first = due_.begin();
            if (first == due_.end() || first->first > std::chrono::steady_clock::now()) continue;
            // Taken out of the map before unlocking, since the call runs without the lock and may
            // itself add a delayed call.
            auto fn = std::move(first->second);
            due_.erase(first);
            lock.unlock();
            try {
                // An exception leaving the thread function would end the process, so it is dropped
                // here and later calls still run.
                fn();
            } catch (...) {
            }
            lock.lock();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> due_;
    std::thread thread_;
    bool stopping_ = false;
};

std::mutex delayLock;
DelayFunction delayFunction;
}  // namespace

// An empty function brings the timer thread back into use.
void SetDelayFunction(DelayFunction delay) {
    std::lock_guard lock(delayLock);
    delayFunction = std::move(delay);
}

void Delay(double seconds, std::function<void()> then) {
    DelayFunction delay;
    {
        std::lock_guard lock(delayLock);
        // Copied so that it runs outside the lock and may itself call Delay or SetDelayFunction.
        delay = delayFunction;
    }
    if (delay)
        delay(seconds, std::move(then));
    else
        Timer::Instance().After(seconds, std::move(then));
}

}  // namespace Quorvane::CrossPromo::Telk
