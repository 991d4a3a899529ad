/*
 * Follows a subscription report from purchase to server: the reporter builds a JSON record,
 * encrypts it with AES-128-CBC under the configured key and a new salt, and posts it with the salt
 * and the app id. Loopback servers receive the posts, and Decrypt reverses the encryption so that
 * records can be compared as plain text. Requests arrive on a server thread, so tests step the
 * world until an answer shows and read what was received under a lock. The reporter's settings are
 * static and outlive a test, so whoever sets them clears them again.
 */
#include "sdk/ads/SubscriptionReporter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>

#include "FacadeTestSupport.h"
#include "LoopbackServer.h"
#include "sdk/ads/MOXTA.h"
#include "sdk/core/Serialization/Json/Json.h"
#include "tools/adserver/AdServer.h"

namespace facadetest {
namespace {

using Quorvane::Serialization::Json::Json;
using Vantorp::HyperCasual::MOXTA;
using Vantorp::HyperCasual::Product;
using Vantorp::HyperCasual::ProductType;
using Map = rt::OrderedMap<std::string>;

// Exactly 16 characters, the key length AES-128 needs; a key of another length fails to encrypt.
constexpr const char* kKey = "k3y-for-t3sts-16";

// Failures come back as marker texts, not as exceptions, so a failed comparison shows which step
// went wrong. The salt serves as the initialisation vector.
std::string Decrypt(const std::string& data, const std::string& salt, const std::string& key = kKey) {
    auto cipher = rt::Base64Decode(data);
    if (!cipher) return "<not base64>";
    auto plain = rt::Aes128CbcDecrypt(rt::AsBytes(key), rt::AsBytes(salt), *cipher);
    return plain ? std::string(plain->begin(), plain->end()) : "<no plaintext>";
}

// What the reporting server received.
struct Received {
    std::mutex mutex;
    std::vector<httplib::Request> requests;
    size_t Size() {
        std::lock_guard lock(mutex);
        return requests.size();
    }
    // Returns a copy, because the server thread may add a request and move the vector's storage
    // once the lock is released. An index past the end throws.
    httplib::Request At(size_t i) {
        std::lock_guard lock(mutex);
        return requests.at(i);
    }
};

class SubscriptionReporterTest : public FacadeTest {
protected:
    void SetUp() override {
        FacadeTest::SetUp();
        server.Post(SubscriptionReporter::Path, [this](const httplib::Request& q, httplib::Response& r) {
            {
                std::lock_guard lock(received.mutex);
                received.requests.push_back(q);
            }
            r.status = status;
            r.set_content("{}", "application/json");
        });
        SubscriptionReporter::SetSettings(SubscriptionReporterSettings{server.Url(""), kKey});
    }
    void TearDown() override {
        SubscriptionReporter::SetSettings(std::nullopt);
        FacadeTest::TearDown();
    }
    // Starts the core before the facade that owns the reporter. The reference is good only while
    // that facade runs, so it must not be kept past TearDown.
    SubscriptionReporter& Reporter() {
        StartCore();
        StartFacade();
        return *MOXTA::Instance()->Subscriptions();
    }
    Product Subscription() {
        Product p;
        p.definition = {"vip_month", "store.vip_month", ProductType::Subscription};
        p.metadata = {4.5, "USD"};
        p.transactionID = "GPA.1234-5678";
        return p;
    }
    // The plain record of Subscription().
    std::string SubscriptionRecord() {
        return R"({"idfa":")" + AdId()->info.Id + R"(","appsflyer_id":")" +
               sim::Attribution::Instance().GetDeviceId() +
               R"(","transaction_id":"GPA.1234-5678","value":"4.5","name":"vip_month","currency":"USD","server_version":"1.0"})";
    }

    wktest::LoopbackServer server;
    Received received;
    // Read by the handler for each request, so a test can change the answer midway; atomic because
    // the test writes it while the server thread reads it.
    std::atomic<int> status{200};
};

TEST_F(SubscriptionReporterTest, ThePostCarriesTheEncryptedRecordTheSaltAndTheAppId) {
    auto& r = Reporter();
    engine::LogCapture log;
    r.TrackSubscription(Subscription());
    // Waits for the log line and not for the request, since the server holds the request before
    // the reporter has handled the answer.
    ASSERT_TRUE(StepUntilAnswered([&] { return log.Contains("subscription reported"); }));
    ASSERT_EQ(received.Size(), 1u);
    auto q = received.At(0);
    EXPECT_EQ(q.get_header_value("Accept"), "application/json");
    // rfind with position 0 is a starts-with test, so a charset after the media type is accepted.
    EXPECT_EQ(q.get_header_value("Content-Type").rfind("application/json", 0), 0u);
    // The stored body must equal the sent one byte for byte, salt included.
    EXPECT_EQ(engine::Prefs::GetString(SubscriptionReporter::LastBodyKey), q.body);

    auto body = Json::DeserializeFromString<Map>(q.body);
    ASSERT_TRUE(body);
    ASSERT_EQ(body->size(), 3u);
    // The ordered map keeps the order of the JSON text, so these positions check the order of the
    // fields as well as their names.
    EXPECT_EQ(body->at(0), (std::pair<std::string, std::string>{"app_id", "com.example.game"}));
    EXPECT_EQ(body->at(1).first, "data");
    EXPECT_EQ(body->at(2).first, "salt");
    const std::string salt = body->at(2).second;
    EXPECT_EQ(Decrypt(body->at(1).second, salt), SubscriptionRecord());

    // The record's ids never reach the log, nor does the key.
    for (const auto& e : log.Entries()) {
        EXPECT_EQ(e.message.find(AdId()->info.Id), std::string::npos) << e.message;
        EXPECT_EQ(e.message.find("GPA.1234"), std::string::npos) << e.message;
        EXPECT_EQ(e.message.find(kKey), std::string::npos) << e.message;
    }
}

// The publisher's loopback server (wreckway-adserver) takes the report as the
// reporter sends it; holding the same key it reads the record, with another
// key it refuses the report and the reporter logs the refusal.
TEST_F(SubscriptionReporterTest, TheLoopbackPublisherServerTakesAndReadsTheReport) {
    struct Case {
        const char* name;
        const char* serverKey;
        int status;
        const char* log;
    } cases[] = {
        {"the same key", kKey, 200, "subscription reported"},
        {"another key", "an-0ther-key-016", 400, "subscription report error 400"},
    };
    auto& r = Reporter();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wreckway::adserver::Options options;
        options.subscriptionKey = c.serverKey;
        // A new server for each case starts with no reports, so reports[0] and the count below
        // belong to this case alone. Its address is known only now, so the settings follow it.
        wreckway::adserver::AdServer tools(options);
        SubscriptionReporter::SetSettings(SubscriptionReporterSettings{tools.BaseUrl(), kKey});
        engine::LogCapture log;
        r.TrackSubscription(Subscription());
        ASSERT_TRUE(StepUntilAnswered([&] { return log.Contains(c.log); }));
        auto reports = tools.Subscriptions();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].status, c.status);
        EXPECT_EQ(reports[0].accept, "application/json");
        EXPECT_EQ(reports[0].appId, "com.example.game");
        EXPECT_EQ(reports[0].record, c.status == 200 ? SubscriptionRecord() : "");
        // Refused, not lost in transit: no second try.
        EXPECT_EQ(tools.Count(wreckway::adserver::AdServer::SubscriptionPath), 1u);
    }
}

TEST_F(SubscriptionReporterTest, WithoutASupportedAdvertisingIdTheRecordStartsWithTheAttributionId) {
    auto& r = Reporter();
    // An unsupported id is left out altogether, not sent as an empty idfa, so the record opens
    // with the next key.
    AdId()->info.IsSupported = false;
    r.TrackSubscription("vip_month", "GPA.1", "4.5", "USD");
    ASSERT_TRUE(StepUntilAnswered([&] { return received.Size() == 1; }));
    auto body = Json::DeserializeFromString<Map>(received.At(0).body);
    EXPECT_EQ(Decrypt(body->at(1).second, body->at(2).second).rfind(R"({"appsflyer_id":")", 0), 0u);
}

// Each report draws its own salt, so equal records do not give equal data on the wire, yet both
// decrypt to the same text.
TEST_F(SubscriptionReporterTest, TwoEqualReportsUseTwoSaltsAndTwoCiphertexts) {
    auto& r = Reporter();
    r.TrackSubscription(Subscription());
    r.TrackSubscription(Subscription());
    ASSERT_TRUE(StepUntilAnswered([&] { return received.Size() == 2; }));
    auto a = Json::DeserializeFromString<Map>(received.At(0).body);
    auto b = Json::DeserializeFromString<Map>(received.At(1).body);
    EXPECT_NE(a->at(2).second, b->at(2).second);
    EXPECT_NE(a->at(1).second, b->at(1).second);
    EXPECT_EQ(Decrypt(a->at(1).second, a->at(2).second), Decrypt(b->at(1).second, b->at(2).second));
}

TEST_F(SubscriptionReporterTest, FailedPostsAreLoggedWithTheirStatus) {
    auto& r = Reporter();
    status = 500;
    engine::LogCapture log;
    r.TrackSubscription(Subscription());
    ASSERT_TRUE(StepUntilAnswered([&] { return log.Contains("subscription report error"); }));
    // Ten more seconds give a second try time to arrive, so that the count of 1 means something.
    w->StepSeconds(10);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "subscription report error 500"));
    EXPECT_EQ(received.Size(), 1u);  // an answer settles it

    // No answer at all: tried again twice, then given up.
    wktest::LoopbackServer closed;
    // The address is taken while the server still runs. After Stop nothing listens there, so the
    // post gets no HTTP answer and is logged with status 0.
    std::string address = closed.Url("");
    closed.Stop();
    SubscriptionReporter::SetSettings(SubscriptionReporterSettings{address, kKey});
    log.Clear();
    r.TrackSubscription(Subscription());
    ASSERT_TRUE(StepUntilAnswered([&] { return log.Contains("subscription report error"); }));
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "subscription report error 0"));
}

// The first two cases fail on the key, with an address that would be accepted; the last two fail
// on the address, with a good key. Each must log its own error and send nothing.
TEST_F(SubscriptionReporterTest, NothingIsSentWithoutAUsableKeyOrAddress) {
    auto& r = Reporter();
    struct Case {
        std::string address, key, error;
    } cases[] = {
        {server.Url(""), "short", "error while encrypting: "},
        {server.Url(""), "", "error while encrypting: "},
        {"http://example.com", kKey, "not https"},
        {"", kKey, "not https"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address + " " + c.key);
        SubscriptionReporter::SetSettings(SubscriptionReporterSettings{c.address, c.key});
        engine::LogCapture log;
        r.TrackSubscription(Subscription());
        w->Step(3);
        EXPECT_TRUE(log.Contains(engine::LogType::Error, c.error));
        // An empty key would be found at position 0 of any message, so the check makes sense only
        // for a key with characters in it.
        if (!c.key.empty())
            for (const auto& e : log.Entries()) EXPECT_EQ(e.message.find(c.key), std::string::npos);
    }
    // One count at the end covers all the cases, after a further second in which a late post could
    // still come in.
    w->StepSeconds(1);
    EXPECT_EQ(received.Size(), 0u);
}

TEST(SubscriptionReporterSettings, TheKeyComesFromTheEnvironmentOrAFile) {
    // The process id in the name keeps test runs that go on at the same time from sharing the
    // file.
    auto file = std::filesystem::path(::testing::TempDir()) /
                ("subscription-key-" + std::to_string(::getpid()) + ".txt");
    {
        std::ofstream out(file);
        // Only the first line is the key, and its carriage return must go too: left in, it would
        // make the key 17 characters long.
        out << "from-a-file-0016\r\nignored\n";
    }
    ::setenv("WRECKWAY_SUBSCRIPTION_URL", "https://reports.example.com", 1);
    ::unsetenv("WRECKWAY_SUBSCRIPTION_KEY");
    ::setenv("WRECKWAY_SUBSCRIPTION_KEY_FILE", file.c_str(), 1);
    auto fromFile = SubscriptionReporterSettings::FromEnvironment();
    EXPECT_EQ(fromFile.key, "from-a-file-0016");
    EXPECT_EQ(fromFile.baseAddress, "https://reports.example.com");
    ::setenv("WRECKWAY_SUBSCRIPTION_KEY", "from-the-env-016", 1);
    // The key file variable is still set here, so this shows that the direct variable wins over
    // the file.
    EXPECT_EQ(SubscriptionReporterSettings::FromEnvironment().key, "from-the-env-016");
    // The environment belongs to the whole process; left set, these values would reach later
    // tests.
    for (const char* v : {"WRECKWAY_SUBSCRIPTION_URL", "WRECKWAY_SUBSCRIPTION_KEY",
                          "WRECKWAY_SUBSCRIPTION_KEY_FILE"})
        ::unsetenv(v);
    std::filesystem::remove(file);
}

TEST(SubscriptionReporterCipher, SaltsArelowerCaseLettersAndPaddingFillsABlock) {
    std::string all;
    // 400 salts of 16 make 6400 letters. With evenly drawn letters the chance that one of the 26
    // is missing is negligible, so the check below does not fail by luck.
    for (int i = 0; i < 400; ++i) {
        std::string salt = SubscriptionReporter::GenerateSalt();
        ASSERT_EQ(salt.size(), 16u);
        all += salt;
    }
    for (char c = 'a'; c <= 'z'; ++c) EXPECT_NE(all.find(c), std::string::npos) << c;
    for (char c : all) ASSERT_TRUE(c >= 'a' && c <= 'z');

    // EncryptAES takes its key from the static settings, and with no fixture here the test must
    // set them and clear them itself.
    SubscriptionReporter::SetSettings(SubscriptionReporterSettings{"https://x.example", kKey});
    const std::string salt = "abcdefghijklmnop";
    for (size_t length : {0u, 15u, 16u, 32u}) {
        std::string plain(length, 'x');
        std::string data = SubscriptionReporter::EncryptAES(plain, salt);
        // Lengths 0 and 15 give 1 block, 16 gives 2 and 32 gives 3, because the padding is at
        // least one byte long.
        size_t blocks = length / 16 + 1;  // a whole block of padding when it fits exactly
        EXPECT_EQ(rt::Base64Decode(data)->size(), blocks * 16) << length;
        EXPECT_EQ(Decrypt(data, salt), plain);
    }
    // 32 characters pad to 48 bytes, which Base64 writes as 64 characters with no line breaks.
    EXPECT_EQ(SubscriptionReporter::EncryptAES(std::string(32, 'x'), salt).size(), 64u);
    // The salt must fill a 16-byte block; a shorter one throws and is not padded.
    EXPECT_THROW(SubscriptionReporter::EncryptAES("x", "short"), std::runtime_error);
    SubscriptionReporter::SetSettings(std::nullopt);
}

TEST(SubscriptionReporterAddress, OnlyHttpsOrTheLoopbackHostIsAllowed) {
    struct Case {
        const char* address;
        bool allowed;
    } cases[] = {
        {"https://reports.example.com", true},   {"https://reports.example.com/base/", true},
        {"http://127.0.0.1:8080", true},         {"http://localhost", true},
        {"http://reports.example.com", false},   {"http://127.0.0.1.evil.com", false},
        {"http://localhost.evil.com/", false},   {"ftp://reports.example.com", false},
        {"https://", false},                     {"https://a.example/x y", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SubscriptionReporter::IsAllowedBaseAddress(c.address), c.allowed) << c.address;
}

}  // namespace
}  // namespace facadetest
