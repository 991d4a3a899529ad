// The loopback ad server as the SDK and the game meet it.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <future>
#include <string>

#include "tools/adserver/AdServer.h"

namespace {

using wreckway::adserver::Action;
using wreckway::adserver::AdServer;

// Each test gets a new fixture and with it a new server, so request counts, scripts and recorded
// reports start empty.
class AdServerTest : public ::testing::Test {
protected:
    AdServer server{wreckway::adserver::Options{}};
    // Must stay below server: members are initialised in order of declaration, and this one needs
    // the port of the running server.
    httplib::Client client{"127.0.0.1", server.Port()};
    // Bounds the wait to five seconds, so an answer that never comes fails the test instead of
    // stalling it.
    void SetUp() override { client.set_read_timeout(5, 0); }
};

TEST_F(AdServerTest, QueueIsTheFixtureWithTheServersOwnAddress) {
    auto r = client.Post("/api/queue", R"({"appId":"com.vantorp.wreckway"})", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
    // The two checks belong together: no placeholder is left in the body, and the server's real
    // address stands in front of a creative's path.
    EXPECT_EQ(r->body.find("{{BASE}}"), std::string::npos);
    EXPECT_NE(r->body.find(server.BaseUrl() + "/cdn/rally_full.png"), std::string::npos);
    // The server keeps the request as it came, with method, body and content type, so a test can
    // check what a client really sent.
    auto recorded = server.Requests("/api/queue");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].method, "POST");
    EXPECT_EQ(recorded[0].body, R"({"appId":"com.vantorp.wreckway"})");
    EXPECT_EQ(recorded[0].contentType, "application/json");
}

TEST_F(AdServerTest, CreativesCarryExactContentTypes) {
    // The type is compared for status 200 alone, so the empty one in the 404 rows states no
    // expectation.
    struct Case {
        const char* path;
        int status;
        const char* type;
    } cases[] = {
        {"/cdn/rally_320.png", 200, "image/png"},
        {"/cdn/rewarded.html", 200, "text/html"},
        {"/cdn/square.mp4", 200, "video/mp4"},
        {"/test/banner.html", 200, "text/html"},
        {"/cdn/missing.png", 404, ""},
        // Leaving the creatives folder, plainly or encoded, finds nothing.
        {"/cdn/..%2Fqueue.json", 404, ""},
        {"/cdn/%2E%2E%2Fqueue.json", 404, ""},
        {"/cdn/../queue.json", 404, ""},
        {"/cdn/.hidden", 404, ""},
    };
    for (const auto& c : cases) {
        auto r = client.Get(c.path);
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->status, c.status) << c.path;
        if (c.status == 200) {
            EXPECT_EQ(r->get_header_value("Content-Type"), c.type) << c.path;
            EXPECT_FALSE(r->body.empty()) << c.path;
        }
    }
    auto png = client.Get("/cdn/rally_320.png");
    // A PNG file starts with a non-text byte followed by the letters PNG, so the comparison skips
    // byte 0.
    EXPECT_EQ(png->body.substr(1, 3), "PNG");
}

TEST_F(AdServerTest, TrackingAddressesRedirectToTheStoreOrAnswer) {
    auto click = client.Get("/click/com.wreckway.rally");
    ASSERT_TRUE(click);
    // httplib doesn't follow redirects unless told to, so the test sees the 302 itself and makes
    // no request to the store.
    EXPECT_EQ(click->status, 302);
    EXPECT_EQ(click->get_header_value("Location"),
              "https://play.google.com/store/apps/details?id=com.wreckway.rally&referrer=wreckway-adserver");
    EXPECT_EQ(client.Get("/click200/com.wreckway.tower")->status, 200);
    EXPECT_EQ(client.Get("/imp/banner-rally")->status, 200);
    EXPECT_EQ(client.Post("/api/event", "{}", "application/json")->status, 200);
}

TEST_F(AdServerTest, ScriptedAnswersComeFirstThenTheNormalOne) {
    // Each request to the path uses up one scripted answer, in order: 503, then 400 with its body,
    // then the drop. The fourth request finds the script empty and gets the normal 200.
    server.Script("/api/queue", {Action::Status(503), Action::Status(400, "bad"), Action::Drop()});
    EXPECT_EQ(client.Post("/api/queue", "{}", "application/json")->status, 503);
    auto bad = client.Post("/api/queue", "{}", "application/json");
    EXPECT_EQ(bad->status, 400);
    EXPECT_EQ(bad->body, "bad");
    // A dropped connection: the headers come, the owed body never does.
    auto dropped = client.Post("/api/queue", "{}", "application/json");
    // A client may report a drop as no result at all or as a response without its body. Both are
    // accepted; a complete 200 is not.
    EXPECT_FALSE(dropped && dropped->status == 200 && !dropped->body.empty());
    EXPECT_EQ(client.Post("/api/queue", "{}", "application/json")->status, 200);
    // Requests are counted whatever their answer, so the two errors and the drop are included.
    EXPECT_EQ(server.Count("/api/queue"), 4u);
}

TEST_F(AdServerTest, AHeldAnswerWaitsForItsRelease) {
    server.Script("/cdn/rally_320.png", {Action::Hold()});
    // The held request blocks its caller, so it runs on another thread with a client of its own. A
    // failed request comes back as -1, which can't be mistaken for a status.
    auto pending = std::async(std::launch::async, [this] {
        httplib::Client c("127.0.0.1", server.Port());
        auto r = c.Get("/cdn/rally_320.png");
        return r ? r->status : -1;
    });
    // The request is counted while its answer is still held. Without this wait the timeout below
    // could merely mean that the request had not arrived yet.
    while (server.Count("/cdn/rally_320.png") == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // Has to come before get(), which would otherwise block on the held request.
    server.ReleaseHeld();
    EXPECT_EQ(pending.get(), 200);
}

// Posts that are not a subscription report are refused and recorded as such.
// Without the key a well-formed report is taken, still encrypted.
TEST_F(AdServerTest, TheSubscriptionEndpointTakesOnlyWellFormedReports) {
    // Valid base64 with two padding characters, which decodes to 16 bytes.
    const std::string data = "AAAAAAAAAAAAAAAAAAAAAA==";  // one block
    const std::string salt = "abcdefghijklmnop";
    // Builds the well-formed report that the bad cases start from, so that most of them break one
    // rule at a time.
    auto body = [&](const std::string& d, const std::string& s) {
        return R"({"app_id":"com.vantorp.wreckway","data":")" + d + R"(","salt":")" + s + R"("})";
    };
    // Inserting at position 1 puts a member right after the opening brace, so the text stays valid
    // JSON and is refused for its members alone. The second row is accepted although its members
    // come in another order, its slash is escaped and its type carries a charset.
    struct Case {
        const char* name;
        std::string body;
        const char* type;
        int status;
    } cases[] = {
        {"a report", body(data, salt), "application/json", 200},
        {"escaped slashes", R"({"salt":"abcdefghijklmnop","data":"AAAAAAAAAAAAAAAAAAAAAA==","app_id":"com.vantorp\/x"})",
         "application/json; charset=utf-8", 200},
        {"not json", "app_id=x&data=y", "application/json", 400},
        {"form type", body(data, salt), "application/x-www-form-urlencoded", 415},
        {"no salt", R"({"app_id":"a","data":"AAAAAAAAAAAAAAAAAAAAAA=="})", "application/json", 400},
        {"an extra member", body(data, salt).insert(1, R"("x":"y",)"), "application/json", 400},
        {"a repeated member", body(data, salt).insert(1, R"("salt":"abcdefghijklmnop",)"), "application/json", 400},
        {"a number", R"({"app_id":1,"data":"AAAAAAAAAAAAAAAAAAAAAA==","salt":"abcdefghijklmnop"})", "application/json", 400},
        {"capital salt", body(data, "ABCDEFGHIJKLMNOP"), "application/json", 400},
        {"short salt", body(data, "abc"), "application/json", 400},
        {"not base64", body("!!!!", salt), "application/json", 400},
        {"not whole blocks", body("AAAAAAAAAAAAAAAAAAAA", salt), "application/json", 400},
        {"trailing text", body(data, salt) + "x", "application/json", 400},
        {"unfinished", body(data, salt).substr(0, 30), "application/json", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        httplib::Headers headers{{"Accept", "application/json"}};
        auto r = client.Post(AdServer::SubscriptionPath, headers, c.body, c.type);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        // One server takes all the cases, so the reports pile up and the latest is at the back.
        // Refused posts are kept too, with the status they were given.
        auto reports = server.Subscriptions();
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().status, c.status);
        EXPECT_EQ(reports.back().accept, "application/json");
        EXPECT_EQ(reports.back().record, "");
    }
    // Index 1 is the second row of the table, whose escaped slash has been decoded to a plain one.
    EXPECT_EQ(server.Subscriptions()[1].appId, "com.vantorp/x");
    EXPECT_EQ(server.Count(AdServer::SubscriptionPath), std::size(cases));
}

TEST_F(AdServerTest, AnotherQueueBodyCanBeServed) {
    // The placeholder is replaced in a body set by a test as well, so such a body need not know
    // the server's port.
    server.SetQueueBody(R"({"appId":"x","url":"{{BASE}}/cdn/a.png"})");
    auto r = client.Post("/api/queue", "{}", "application/json");
    EXPECT_EQ(r->body, R"({"appId":"x","url":")" + server.BaseUrl() + R"(/cdn/a.png"})");
}

}  // namespace
