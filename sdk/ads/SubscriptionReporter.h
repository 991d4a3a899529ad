#pragma once
// Reports each subscription purchase to the maker's reporting server: the
// purchase, the advertising id and the attribution device id as a small JSON
// record, encrypted with AES-128-CBC (PKCS#7) under a fresh random salt that
// is also the initialisation vector, posted as base64 with the salt and the
// application id.
//
// The key and the server's address are settings (never in the source, never
// logged): the environment's WRECKWAY_SUBSCRIPTION_KEY, or the first line of
// the file WRECKWAY_SUBSCRIPTION_KEY_FILE names, and WRECKWAY_SUBSCRIPTION_URL.
// The address must be https; plain http is taken only for the loopback host.
// Without a usable key or address nothing is sent.
//
// What the scheme cannot protect: the key ships with every install, so anyone
// who has the app can read and forge reports, and CBC without a MAC lets a
// report be altered undetected.

#include <optional>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "runtime/crypto/Crypto.h"
#include "sdk/ads/Purchase.h"

struct SubscriptionReporterSettings {
    std::string baseAddress;
    std::string key;
    static SubscriptionReporterSettings FromEnvironment();
};

class SubscriptionReporter : public engine::Behaviour {
public:
    static constexpr const char* Path = "/subscription_tracking/android/initialize_event";
    static constexpr const char* LastBodyKey = "jsonData";
    static constexpr int SaltLength = 16;
    // A post that got no answer at all is tried again this many times, after
    // 2 s and then 4 s; an answer of any status settles it.
    static constexpr int NetworkRetries = 2;

    // None: read from the environment at the next report.
    static void SetSettings(std::optional<SubscriptionReporterSettings> settings);
    // Whether the address is one reports may go to.
    static bool IsAllowedBaseAddress(const std::string& address);

    void TrackSubscription(const Vantorp::HyperCasual::Product& purchase);
    // Returns at once; the report follows once the advertising id is known.
    void TrackSubscription(const std::string& productId, const std::string& purchaseToken,
                           const std::string& priceString, const std::string& currencyCode);

    // 16 letters a-z drawn uniformly from the system's cryptographic source.
    static std::string GenerateSalt();
    // The key's bytes; none unless it is 16 ASCII characters.
    static std::optional<rt::Bytes> GetKey();
    // Base64 ciphertext; throws std::runtime_error on a bad key or salt.
    static std::string EncryptAES(const std::string& plainText, const std::string& salt);
    void UploadSubscription(const std::string& data, const std::string& salt);

    // The record's compact JSON, keys in their fixed order.
    static std::string RecordJson(const std::optional<std::string>& idfa,
                                  const std::string& attributionId,
                                  const std::string& transactionId, double value,
                                  const std::string& name, const std::string& currency);

    void Awake() override;

private:
    void Report(std::optional<std::string> idfa, std::string productId, std::string purchaseToken,
                std::string priceString, std::string currencyCode);
    engine::Routine Upload(std::string url, std::string body, int retriesLeft, float pause);

    engine::Ref<SubscriptionReporter> self_;
};
