/*
 * Fetches the advertising identifier through a Java class and hands the answer to whoever waits
 * for it. A fetch stores a completion source and starts the native call; the Java listener turns
 * the reply into a record and passes it to the service, which updates its cache, completes the
 * pending task and reports a changed consent status. The fetch and the answer may run on different
 * threads, so the pending source, the waiting flag and the cache are touched only under one mutex,
 * while callbacks run outside it.
 */
#include "sdk/core/AdvertisingId/AdvertisingIdService.h"

#include "android/Classes.h"
#include "runtime/crypto/Crypto.h"
#include "sdk/core/Log.h"
#include "sdk/core/Services/Core.h"

namespace Quorvane::AdvertisingId {

using Privacy::ConsentStatus;

// An identifier of four characters or fewer is masked whole, so a short one is not shown in full:
// "abcd" gives "****", while "abcdef" gives "**cdef". The length is kept in both cases.
std::string MaskIdentifier(const std::string& id) {
    if (id.size() <= 4) return std::string(id.size(), '*');
    return std::string(id.size() - 4, '*') + id.substr(id.size() - 4);
}

namespace Configuration {
namespace {
// Builds a random GUID as 36 characters of lower-case hex, with hyphens in the usual 8-4-4-4-12
// grouping.
std::string NewGuid() {
    auto bytes = rt::RandomBytes(16);
    // The high half of byte 6 carries the version, 4 for a random GUID, and the top two bits of
    // byte 8 carry the variant: 0xAB becomes 0x4B, and 0xFF becomes 0xBF. The other bits stay
    // random.
    bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 0xF];
    }
    return out;
}
}  // namespace
AdvertisingIdConfigNode::AdvertisingIdConfigNode() : editorAdvertisingId(NewGuid()) {}
}  // namespace Configuration

rt::Task<AdvertisingIdInfo> AdvertisingIdService::GetAdvertisingIdInfoAsync() {
    const std::string name = ServiceClassName(*this);
    Log::InfoFormat("{0}::GetAdvertisingIdInfo", name);
    // The local handle stays usable when the answer arrives before this method returns and has
    // already emptied the member.
    rt::TaskCompletionSource<AdvertisingIdInfo> source;
    {
        std::lock_guard lock(mutex_);
        if (awaitingNativeResponse_ && taskCompletionSource_)
            return taskCompletionSource_->GetTask();
        awaitingNativeResponse_ = true;
        taskCompletionSource_ = source;
    }
    try {
        // Called without the lock, because an answer delivered on this same thread would take the
        // mutex again and block forever.
        FetchAdvertisingIdInfo();
    } catch (...) {
        {
            std::lock_guard lock(mutex_);
            // Clearing the pending state before the exception is published lets a caller that
            // reacts to the failure start a new fetch instead of joining the dead one.
            awaitingNativeResponse_ = false;
            taskCompletionSource_.reset();
        }
        source.TrySetException(std::current_exception());
    }
    return source.GetTask();
}

ConsentStatus AdvertisingIdService::GetCachedConsentStatus() {
    std::lock_guard lock(mutex_);
    // Unknown until the first answer has been cached.
    return cachedAdvertisingIdInfo_ ? cachedAdvertisingIdInfo_->ConsentStatus
                                    : ConsentStatus::Unknown;
}

std::optional<AdvertisingIdInfo> AdvertisingIdService::CachedAdvertisingIdInfo() {
    std::lock_guard lock(mutex_);
    return cachedAdvertisingIdInfo_;
}

void AdvertisingIdService::OnAdvertisingIdInfoReceived(const AdvertisingIdInfo& info) {
    Log::InfoFormat(
        "{0}::OnAdvertisingIdInfoReceived AdvertisingIdInfo.ConsentStatus: {1} "
        "AdvertisingIdInfo.Id: {2}",
        ServiceClassName(*this), Privacy::ToString(info.ConsentStatus), MaskIdentifier(info.Id));
    std::optional<rt::TaskCompletionSource<AdvertisingIdInfo>> pending;
    bool changed = false;
    {
        // Cache and flag change together, so a fetch started right after
        // this answer gets a handle of its own that its answer completes.
        std::lock_guard lock(mutex_);
        // Taking the source out under the lock means one answer completes it; a further answer
        // without a new fetch finds none, yet can still update the cache.
        pending = std::move(taskCompletionSource_);
        taskCompletionSource_.reset();
        awaitingNativeResponse_ = false;
        if (!cachedAdvertisingIdInfo_ ||
            cachedAdvertisingIdInfo_->ConsentStatus != info.ConsentStatus) {
            cachedAdvertisingIdInfo_ = info;
            changed = true;
        }
    }
    // Continuations and event handlers may call back into this service, so both run after the
    // mutex is released. Waiters get this answer even when its status equals the cached one; the
    // event is raised only on a change, and the first answer counts as one.
    if (pending) pending->TrySetResult(info);
    if (changed) consentStatusChanged_.Raise(info.ConsentStatus);
}

void AndroidAdvertisingIdService::FetchAdvertisingIdInfo() {
    Log::InfoFormat("{0}::FetchAdvertisingIdInfo", ServiceClassName(*this));
    android::AndroidJavaClass cls(android::names::AdvertisingId);
    cls.CallStatic("fetchAdvertisingIdInfo",
                   std::make_shared<AndroidAdvertisingIdNativeProxy>(Link()));
    cls.Dispose();
}

AndroidAdvertisingIdNativeProxy::AndroidAdvertisingIdNativeProxy(
    std::shared_ptr<Native::ServiceLink<AdvertisingIdService>> link)
    : JavaProxy(android::names::AdvertisingIdListener), link_(std::move(link)) {}

android::Value AndroidAdvertisingIdNativeProxy::Invoke(const std::string& method,
                                                       const android::Args& args) {
    // The Java side calls by method name, so this text and the argument order below (limit flag,
    // identifier, error message) must match the Java listener interface.
    if (method != "AdvertisingIdInfoReceived")
        throw android::JavaException("java.lang.NoSuchMethodError", InterfaceName() + "." + method);
    AdvertisingIdInfoReceived(android::BoolArg(args, 0), android::StringArg(args, 1),
                              android::StringArg(args, 2));
    return {};
}

void AndroidAdvertisingIdNativeProxy::AdvertisingIdInfoReceived(bool isLimitAdTrackingEnabled,
                                                                const std::string& id,
                                                                const std::string& errorMessage) {
    Log::InfoFormat(
        "{0}::AdvertisingIdInfoReceived isLimitAdTrackingEnabled: {1} id: {2} errorMessage: {3}",
        "AndroidAdvertisingIdNativeProxy", isLimitAdTrackingEnabled ? "True" : "False",
        MaskIdentifier(id), errorMessage);
    AdvertisingIdInfo info;
    info.IsSupported = true;
    info.Id = id;
    // A lookup that failed tells nothing about the user's choice, so it is
    // no permission to track.
    info.ConsentStatus = isLimitAdTrackingEnabled || !errorMessage.empty() ? ConsentStatus::Denied
                                                                           : ConsentStatus::Granted;
    info.ErrorMessage = errorMessage;
    // A proxy that was given a link uses only that link and does not fall back to the registry
    // when the service behind it is gone.
    if (link_) {
        link_->With([&](AdvertisingIdService& s) { s.OnAdvertisingIdInfoReceived(info); });
    } else if (auto service = Core::GetService<AndroidAdvertisingIdService>()) {
        service->OnAdvertisingIdInfoReceived(info);
    }
}

}  // namespace Quorvane::AdvertisingId
