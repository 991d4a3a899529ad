/*
 * Reports a subscription purchase to a server as an encrypted JSON record. TrackSubscription looks
 * up the advertising id if it can and comes back on the main thread; Report builds the record,
 * draws a salt and encrypts; UploadSubscription wraps the result and the salt in an outer body,
 * stores that in preferences and starts the Upload routine. The settings are read afresh at
 * encryption and again at upload, from an override behind a mutex or else from the environment.
 * Awake must run before a purchase is tracked, because the id callback reaches the reporter
 * through self_.
 */
#include "sdk/ads/SubscriptionReporter.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "engine/core/Debug.h"
#include "engine/prefs/Prefs.h"
#include "runtime/core/TypeRegistry.h"
#include "runtime/format/NumberFormat.h"
#include "runtime/format/NumberParse.h"
#include "runtime/http/HttpClient.h"
#include "sdk/ads/MOXTA.h"
#include "sdk/core/AdvertisingId/IAdvertisingIdService.h"
#include "sdk/core/Log.h"
#include "sdk/core/Serialization/Json/Json.h"
#include "sdk/core/Services/Core.h"
#include "sdk/core/Threading/MainThreadExecutor.h"
#include "sdk/core/Threading/ThreadUtility.h"
#include "vendor/Attribution.h"

namespace {

using Quorvane::Serialization::Json::Json;

struct SettingsSlot {
    std::mutex mutex;
    std::optional<SubscriptionReporterSettings> settings;
};
// A local static is built on first use, so the slot also works when called during the start of
// other static objects.
SettingsSlot& Slot() {
    static SettingsSlot s;
    return s;
}

SubscriptionReporterSettings Current() {
    {
        std::lock_guard lock(Slot().mutex);
        // Returns a copy made under the lock, so a later SetSettings cannot change what the caller
        // is reading.
        if (Slot().settings) return *Slot().settings;
    }
    return SubscriptionReporterSettings::FromEnvironment();
}

std::string Env(const char* name) {
    // getenv gives null for an unset name, and a std::string must not be built from null; unset
    // and empty therefore read alike.
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

SubscriptionReporterSettings SubscriptionReporterSettings::FromEnvironment() {
    SubscriptionReporterSettings s;
    s.baseAddress = Env("WRECKWAY_SUBSCRIPTION_URL");
    s.key = Env("WRECKWAY_SUBSCRIPTION_KEY");
    // The key variable wins over the key file. A file that cannot be read leaves the key empty,
    // which GetKey later refuses.
    if (s.key.empty()) {
        std::string file = Env("WRECKWAY_SUBSCRIPTION_KEY_FILE");
        if (!file.empty()) {
            std::ifstream in(file);
            std::getline(in, s.key);
            // getline removes only the line feed, so a file with Windows line ends would leave a
            // 17th character and make a 16-character key unusable.
            if (!s.key.empty() && s.key.back() == '\r') s.key.pop_back();
        }
    }
    return s;
}

// Passing nothing removes the override, and the environment counts again.
void SubscriptionReporter::SetSettings(std::optional<SubscriptionReporterSettings> settings) {
    std::lock_guard lock(Slot().mutex);
    Slot().settings = std::move(settings);
}

bool SubscriptionReporter::IsAllowedBaseAddress(const std::string& address) {
    // The path is appended to this text, so a '?' or '#' would push it into the query or fragment.
    // The unsigned cast keeps bytes above 0x7F from comparing as negative and being refused as
    // control characters.
    for (char c : address)
        if (static_cast<unsigned char>(c) <= ' ' || c == '?' || c == '#') return false;
    // The scheme is 8 characters long, so at least one more is required and it may not be a slash:
    // an address without a host is refused.
    if (StartsWith(address, "https://")) return address.size() > 8 && address[8] != '/';
    for (const char* host : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
        std::string h = host;
        // The character after the host has to end it, otherwise a longer name that merely begins
        // with "localhost" would match the prefix.
        if (StartsWith(address, h) &&
            (address.size() == h.size() || address[h.size()] == ':' || address[h.size()] == '/'))
            return true;
    }
    return false;
}

void SubscriptionReporter::Awake() { self_ = engine::Ref<SubscriptionReporter>(this); }

// ---- the record

std::string SubscriptionReporter::GenerateSalt() {
    std::string salt;
    // Skipped bytes can leave a round of 32 short of letters, so rounds are drawn until the salt
    // is full.
    while (salt.size() < size_t(SaltLength)) {
        for (uint8_t b : rt::RandomBytes(32)) {
            // 234 = 9 * 26: bytes above would favour the first letters.
            if (b >= 234) continue;
            // For example, 28 gives 28 % 26 = 2 and so 'c', while 240 was skipped above.
            salt += char('a' + b % 26);
            if (salt.size() == size_t(SaltLength)) break;
        }
    }
    return salt;
}

std::optional<rt::Bytes> SubscriptionReporter::GetKey() {
    std::string key = Current().key;
    // The characters are used directly as the 128-bit key, with no decoding or hashing, so the
    // length must be exactly 16. The range test below admits printable ASCII only.
    if (key.size() != 16) return std::nullopt;
    for (char c : key)
        if (static_cast<unsigned char>(c) > 0x7E || static_cast<unsigned char>(c) < 0x20)
            return std::nullopt;
    auto bytes = rt::AsBytes(key);
    return rt::Bytes(bytes.begin(), bytes.end());
}

std::string SubscriptionReporter::EncryptAES(const std::string& plainText, const std::string& salt) {
    auto key = GetKey();
    if (!key) throw std::runtime_error("the subscription key is not 16 ASCII characters");
    // The salt serves as the initialisation vector of CBC, which has to be one AES block of 16
    // bytes.
    if (salt.size() != 16) throw std::runtime_error("the salt is not 16 characters");
    auto cipher = rt::Aes128CbcEncrypt(*key, rt::AsBytes(salt), rt::AsBytes(plainText));
    if (!cipher) throw std::runtime_error("the cipher failed");
    // Cipher bytes are arbitrary, so they are put into Base64 to travel as JSON text.
    return rt::Base64Encode(*cipher);
}

std::string SubscriptionReporter::RecordJson(const std::optional<std::string>& idfa,
                                             const std::string& attributionId,
                                             const std::string& transactionId, double value,
                                             const std::string& name, const std::string& currency) {
    rt::OrderedMap<std::string> record;
    // Without an advertising id the field is left out altogether, not sent empty.
    if (idfa) record.emplace_back("idfa", *idfa);
    record.emplace_back("appsflyer_id", attributionId);
    record.emplace_back("transaction_id", transactionId);
    // The price is sent as text in invariant form, so 4.99 is "4.99" whatever decimal separator
    // the device uses.
    record.emplace_back("value", rt::InvariantToStringRoundTrip(value));
    record.emplace_back("name", name);
    record.emplace_back("currency", currency);
    record.emplace_back("server_version", "1.0");
    return Json::SerializeToString(record);
}

// ---- reporting

void SubscriptionReporter::TrackSubscription(const Vantorp::HyperCasual::Product& purchase) {
    // The transaction id is handed on as the purchase token and ends up as "transaction_id". The
    // price becomes invariant text because Report parses it back with the invariant rules.
    TrackSubscription(purchase.definition.id, purchase.transactionID,
                      rt::InvariantToStringRoundTrip(purchase.metadata.localizedPrice),
                      purchase.metadata.isoCurrencyCode);
}

void SubscriptionReporter::TrackSubscription(const std::string& productId,
                                             const std::string& purchaseToken,
                                             const std::string& priceString,
                                             const std::string& currencyCode) {
    using Quorvane::AdvertisingId::AdvertisingIdInfo;
    using Quorvane::AdvertisingId::IAdvertisingIdService;
    auto ids = Core::GetService<IAdvertisingIdService>();
    if (!ids) {
        Report(std::nullopt, productId, purchaseToken, priceString, currencyCode);
        return;
    }
    auto task = ids->GetAdvertisingIdInfoAsync();
    // The callback runs on the main thread, where Report can write preferences and start a
    // routine. It holds a Ref, so a reporter destroyed during the lookup drops the report.
    task.OnCompleted(
        [self = self_, task, productId, purchaseToken, priceString, currencyCode] {
            auto* r = self.Get();
            if (!r) return;
            std::optional<std::string> idfa;
            // A failed or cancelled lookup, or an unsupported id, still sends the report, only
            // without the id.
            if (task.IsCompletedSuccessfully()) {
                const AdvertisingIdInfo& info = task.Result();
                if (info.IsSupported) idfa = info.Id;
            }
            r->Report(idfa, productId, purchaseToken, priceString, currencyCode);
        },
        Quorvane::Threading::MainThreadExecutor::Instance());
}

void SubscriptionReporter::Report(std::optional<std::string> idfa, std::string productId,
                                  std::string purchaseToken, std::string priceString,
                                  std::string currencyCode) {
    double value = 0;
    // A price that cannot be read ends the report here, before anything is encrypted, stored or
    // sent.
    if (!rt::TryParseDouble(rt::TrimNumberWhite(priceString), value)) {
        engine::Debug::LogError("SubscriptionReporter :: TrackSubscription :: the price is not a number");
        return;
    }
    const std::string json = RecordJson(idfa, sim::Attribution::Instance().GetDeviceId(),
                                        purchaseToken, value, productId, currencyCode);
    // The record holds the advertising, attribution and transaction ids:
    // only its size reaches the log.
    Quorvane::Log::Info("SubscriptionReporter :: TrackSubscription :: sent json=><" +
                        std::to_string(json.size()) + " bytes>");
    // Each report gets a new salt, and the same one must go to both the encryption and the upload,
    // since the data cannot be decrypted without it.
    const std::string salt = GenerateSalt();
    std::string data;
    try {
        data = EncryptAES(json, salt);
    } catch (const std::exception& e) {
        engine::Debug::LogError(std::string("error while encrypting: ") + e.what());
        return;
    }
    UploadSubscription(data, salt);
}

void SubscriptionReporter::UploadSubscription(const std::string& data, const std::string& salt) {
    std::string base = Current().baseAddress;
    if (!IsAllowedBaseAddress(base)) {
        engine::Debug::LogError(
            "subscription report error: the reporting server's address is missing or not https");
        return;
    }
    while (!base.empty() && base.back() == '/') base.pop_back();
    rt::OrderedMap<std::string> body{
        {"app_id", Vantorp::HyperCasual::MOXTA::GetParameter("appId")},
        {"data", data},
        {"salt", salt},
    };
    std::string text = Json::SerializeToString(body);
    // Stored before sending, so the body remains in preferences even if the upload fails; the next
    // report overwrites it.
    engine::Prefs::SetString(LastBodyKey, text);
    StartRoutine(Upload(base + Path, std::move(text), NetworkRetries, 2.0f));
}

engine::Routine SubscriptionReporter::Upload(std::string url, std::string body, int retriesLeft,
                                             float pause) {
    // One client serves every upload, as the static outlives each single routine.
    static const rt::http::HttpClient client;
    for (;;) {
        struct Answer {
            bool done = false;
            long status = 0;
            bool ok = false;
        };
        // Shared with the callbacks, so an answer that comes after the routine has gone still
        // writes to live memory.
        auto answer = std::make_shared<Answer>();
        client.PostJson(
            url, body,
            [answer](const rt::http::HttpResponse& r) {
                const long status = r.status;
                // Only 200 counts as reported; another success status such as 204 ends in the
                // error log.
                const bool ok = r.Succeeded() && status == 200;
                // The fields are written on the main thread, where the routine polls them, so they
                // need no lock.
                Quorvane::Threading::ThreadUtility::ExecuteOnMainThread([answer, status, ok] {
                    answer->status = status;
                    answer->ok = ok;
                    answer->done = true;
                });
            },
            {{"Accept", "application/json"}});
        // Polled rather than a predicate awaiter: the compiler destroys a
        // temporary awaiter with a non-trivial destructor twice.
        while (!answer->done) co_await engine::WaitFrames{1};
        if (answer->ok) {
            engine::Debug::Log("subscription reported");
            co_return;
        }
        // Only a request that got no HTTP status is tried again; a status such as 500 is final.
        // The body is resent unchanged, with the same salt.
        if (answer->status == 0 && retriesLeft > 0) {
            --retriesLeft;
            co_await engine::WaitRealSeconds{pause};
            // The pause doubles from the 2 seconds given at the start: 2, 4, 8 and so on, until no
            // retries are left.
            pause *= 2;
            continue;
        }
        engine::Debug::LogError("subscription report error " + std::to_string(answer->status));
        co_return;
    }
}
