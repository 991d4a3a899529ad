/*
 * Runs the HTTP client against a server in the same process and checks what reaches the completion
 * callback: status, headers, body, or the kind of error. Sending returns at once, so a test either
 * blocks on a promise that the callback fulfils or keeps the returned call object to cancel it.
 * Requests with a download path write their body to a file, and the folder is compared afterwards
 * to show that a failure leaves no partial file. Callbacks refer to local variables of the test,
 * so a test has to wait for the completion before those go away.
 */
#include "runtime/http/HttpClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <set>
#include <sstream>

#include "LoopbackServer.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using rt::http::HttpClient;
using rt::http::HttpError;
using rt::http::HttpRequest;
using rt::http::HttpResponse;

namespace {

// Sends and waits for the one completion.
struct Outcome {
    std::promise<HttpResponse> promise;
    // A promise can be fulfilled only once and throws the second time, so the counter lets the
    // first completion through and still records extra ones.
    std::atomic<int> calls{0};
    // The callback holds a pointer to this object, which therefore has to outlive the call.
    HttpClient::Completion Sink() {
        return [this](const HttpResponse& r) {
            if (calls.fetch_add(1) == 0) promise.set_value(r);
        };
    }
    // Usable once per object, because a promise hands out its future a single time. The time limit
    // turns a lost completion into a failed test instead of a hang.
    HttpResponse Wait() {
        auto f = promise.get_future();
        if (f.wait_for(20s) != std::future_status::ready) {
            ADD_FAILURE() << "no completion";
            return {};
        }
        return f.get();
    }
};

HttpRequest Req(std::string url) {
    HttpRequest r;
    r.url = std::move(url);
    return r;
}

HttpResponse Fetch(const HttpClient& client, HttpRequest request) {
    Outcome o;
    client.Send(std::move(request), o.Sink());
    auto r = o.Wait();
    EXPECT_EQ(o.calls.load(), 1);
    return r;
}

// True when the folder holds nothing but the named files.
bool Only(const fs::path& dir, std::set<std::string> names) {
    // Subfolders are counted too, and comparing sets makes the listing order irrelevant.
    std::set<std::string> seen;
    for (const auto& e : fs::directory_iterator(dir)) seen.insert(e.path().filename().string());
    return seen == names;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test its own server, client and empty folder, so handlers and files from one test
// cannot affect another.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep parallel runs apart. Ids are reused, so a leftover
        // folder of the same name is removed first.
        dir = fs::temp_directory_path() /
              ("wk-http-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The server stops before its folder is deleted and before the members are destroyed.
        server.Stop();
        fs::remove_all(dir);
    }

    HttpRequest Download(const std::string& path, const fs::path& file) {
        HttpRequest r;
        r.url = server.Url(path);
        // Setting this path sends the body to the file; the response's own body then stays empty.
        r.downloadPath = file.string();
        return r;
    }

    wktest::LoopbackServer server;
    HttpClient client;
    fs::path dir;
};

TEST_F(HttpClientTest, GetAndPostCarryHeadersBodiesAndStatus) {
    std::string seenHeader, seenType, seenBody;
    server.Get("/hello", [&](const httplib::Request& q, httplib::Response& res) {
        seenHeader = q.get_header_value("X-Probe");
        res.status = 201;
        res.set_header("X-Answer", "42");
        res.set_content("hi there", "text/plain");
    });
    server.Post("/echo", [&](const httplib::Request& q, httplib::Response& res) {
        seenType = q.get_header_value("Content-Type");
        seenBody = q.body;
        res.set_content("{\"ok\":true}", "application/json");
    });
    server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("nope", "text/plain");
    });

    Outcome get;
    // The second header name contains a line break, which would end a header line early on the
    // wire. The request must still succeed and X-Probe must still arrive.
    client.Get(server.Url("/hello"), get.Sink(), {{"X-Probe", "abc"}, {"X-Bad\r\nInjected", "x"}});
    HttpResponse r = get.Wait();
    EXPECT_TRUE(r.Succeeded());
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.body, "hi there");
    EXPECT_EQ(r.contentType, "text/plain");
    // Header names are matched without regard to case: the server sent X-Answer.
    EXPECT_EQ(rt::http::FindHeader(r.headers, "x-answer").value_or(""), "42");
    EXPECT_EQ(seenHeader, "abc");

    // A second Outcome is needed, since the first one's promise is used up.
    Outcome post;
    client.PostJson(server.Url("/echo"), "{\"a\":1}", post.Sink());
    r = post.Wait();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "{\"ok\":true}");
    EXPECT_EQ(r.bodySent, "{\"a\":1}");
    EXPECT_EQ(seenType, "application/json");
    EXPECT_EQ(seenBody, "{\"a\":1}");

    // A request in memory reports an error status as it is; it is no failure.
    Outcome missing;
    client.Get(server.Url("/missing"), missing.Sink());
    r = missing.Wait();
    EXPECT_TRUE(r.Succeeded());
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "nope");
}

TEST_F(HttpClientTest, RedirectsFollowOnlyWhenSwitchedOn) {
    server.Get("/from", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/to", 302);
    });
    server.Get("/to", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("arrived", "text/plain");
    });
    server.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("file:///etc/passwd", 302);
    });

    HttpResponse followed = Fetch(client, Req(server.Url("/from")));
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "arrived");

    // Following is the default, as the fixture's client shows, so it has to be switched off
    // explicitly.
    HttpClient stay({.followRedirects = false});
    HttpResponse kept = Fetch(stay, Req(server.Url("/from")));
    EXPECT_TRUE(kept.Succeeded());
    EXPECT_EQ(kept.status, 302);
    // The location is passed on as the server wrote it, not resolved to a full address.
    EXPECT_EQ(kept.location, "/to");
    EXPECT_TRUE(kept.body.empty() || kept.body.find("arrived") == std::string::npos);

    // Neither a request nor a server's redirect reaches a local file.
    EXPECT_EQ(Fetch(client, Req("file:///etc/passwd")).error, HttpError::BadRequest);
    HttpResponse bounced = Fetch(client, Req(server.Url("/to-file")));
    EXPECT_FALSE(bounced.Succeeded());
    // "root:" is text to be expected in that file, so finding it would mean the file had been
    // read.
    EXPECT_EQ(bounced.body.find("root:"), std::string::npos);
}

TEST_F(HttpClientTest, DownloadStreamsToFileWithProgress) {
    std::string body(1 << 20, '\0');
    // A fixed seed gives the same bytes on every run. They cover zeros and line ends, so code that
    // treated the body as text would spoil the comparison.
    std::mt19937 rng(7);
    for (auto& c : body) c = char(rng());
    server.Trickle("/big", body, 64 * 1024, 0ms, "image/png");

    std::vector<int64_t> seen;
    int64_t total = 0;
    HttpRequest rq = Download("/big", dir / "big.bin");
    // Reports arrive while the transfer runs; the captured variables are read only after Fetch has
    // waited for the completion.
    rq.onProgress = [&](int64_t now, int64_t all) {
        seen.push_back(now);
        total = all;
    };
    HttpResponse r = Fetch(client, rq);
    ASSERT_TRUE(r.Succeeded()) << r.errorText;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.contentType, "image/png");
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(ReadAll(dir / "big.bin"), body);
    EXPECT_TRUE(Only(dir, {"big.bin"}));
    ASSERT_FALSE(seen.empty());
    // Equal neighbours are allowed, so a repeated report is fine but a count that falls back is
    // not.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), int64_t(body.size()));
    EXPECT_EQ(total, int64_t(body.size()));
}

TEST_F(HttpClientTest, FailedDownloadsLeaveTheOldFileAndNoPart) {
    server.Get("/gone", [](const httplib::Request&, httplib::Response& res) {
        res.status = 503;
        res.set_content("busy", "text/plain");
    });
    server.Trickle("/drop", std::string(200000, 'x'), 10000, 0ms, "text/plain", 50000);

    struct Case {
        const char* path;
        HttpError error;
        long status;
    } cases[] = {{"/gone", HttpError::HttpStatus, 503}, {"/drop", HttpError::Network, 200}};
    // Unlike a request kept in memory, a download treats an error status as a failure, so an error
    // page never replaces the old file. For "/drop" the status is still 200, because the headers
    // had arrived before the transfer broke.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        fs::path file = dir / "keep.bin";
        // The temporary stream closes at the end of this statement, so the old content is on disk
        // before the request starts.
        std::ofstream(file) << "old";
        HttpResponse r = Fetch(client, Download(c.path, file));
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(r.errorText.empty());
        EXPECT_EQ(ReadAll(file), "old");
        EXPECT_TRUE(Only(dir, {"keep.bin"}));
    }
    HttpResponse gone = Fetch(client, Download("/gone", dir / "new.bin"));
    EXPECT_EQ(gone.errorText, "The remote server returned an error: (503) Service Unavailable.");
    EXPECT_FALSE(fs::exists(dir / "new.bin"));
}

TEST_F(HttpClientTest, CancelEndsTheCallOnceAndDropsThePart) {
    server.Stall("/stall", std::string(1000, 'a'), 100000);
    std::promise<void> started;
    std::atomic<bool> once{false};
    HttpRequest rq = Download("/stall", dir / "c.bin");
    rq.onProgress = [&](int64_t, int64_t) {
        // Progress can be reported many times, but the promise may be fulfilled only once.
        if (!once.exchange(true)) started.set_value();
    };
    Outcome o;
    auto call = client.Send(rq, o.Sink());
    // Waiting for the first progress report makes sure the cancel hits a transfer already under
    // way.
    ASSERT_EQ(started.get_future().wait_for(10s), std::future_status::ready);
    // Cancelling twice has to give one completion, as the count below confirms.
    call->Cancel();
    call->Cancel();
    HttpResponse r = o.Wait();
    EXPECT_EQ(r.error, HttpError::Cancelled);
    EXPECT_EQ(r.errorText, "Request has been cancelled.");
    EXPECT_TRUE(call->IsDone());
    call->Cancel();  // after the end: nothing
    EXPECT_EQ(o.calls.load(), 1);
    // An empty set of names means that neither the target nor a partial file remains.
    EXPECT_TRUE(Only(dir, {}));
}

TEST_F(HttpClientTest, WatchdogEndsAStallButNotASlowSteadyAnswer) {
    server.Stall("/stall", "abc", 1000);
    // 12 pieces 60 ms apart: 0.7 s in all, far longer than the watchdog.
    std::string slow(1200, 's');
    server.Trickle("/slow", slow, 100, 60ms);

    HttpRequest stalled = Download("/stall", dir / "s.bin");
    stalled.noProgressTimeout = 250ms;
    auto t0 = std::chrono::steady_clock::now();
    HttpResponse r = Fetch(client, stalled);
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(r.error, HttpError::TimedOut);
    EXPECT_EQ(r.errorText, "Request timed out.");
    // The lower bound shows that the call was not ended early; the upper one is loose so that a
    // busy machine does not fail the test.
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 5s);
    EXPECT_TRUE(Only(dir, {}));

    HttpRequest steady = Download("/slow", dir / "slow.bin");
    // The gaps of 60 ms stay below the limit, and each piece that arrives starts the wait afresh.
    steady.noProgressTimeout = 250ms;
    r = Fetch(client, steady);
    EXPECT_TRUE(r.Succeeded()) << r.errorText;
    EXPECT_EQ(ReadAll(dir / "slow.bin"), slow);
}

TEST_F(HttpClientTest, ConnectionAndFileErrorsAreReported) {
    int closedPort;
    {
        // Lives only for this block: it obtains a port number, and once it is destroyed nothing
        // should be listening there.
        wktest::LoopbackServer gone;
        closedPort = gone.Port();
    }
    HttpResponse refused =
        Fetch(client, Req("http://127.0.0.1:" + std::to_string(closedPort) + "/x"));
    EXPECT_EQ(refused.error, HttpError::ConnectFailed);
    // No answer was received, so there is no status to report.
    EXPECT_EQ(refused.status, 0);

    server.Get("/f", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("data", "text/plain");
    });
    // Missing parent folders are not created; the failure carries the system's own error code
    // alongside FileWrite.
    HttpResponse noFolder = Fetch(client, Download("/f", dir / "no" / "such" / "f.bin"));
    EXPECT_EQ(noFolder.error, HttpError::FileWrite);
    EXPECT_NE(noFolder.systemError, 0);
}

TEST_F(HttpClientTest, EveryCallEndsExactlyOnceUnderRacingCancels) {
    server.Get("/r", [&](const httplib::Request& q, httplib::Response& res) {
        // Delays of 0 to 19 ms spread the answers out, so cancels land before, during and after
        // them.
        int ms = std::stoi(q.get_param_value("d"));
        if (ms > 0) server.Pause(std::chrono::milliseconds(ms));
        res.set_content("ok", "text/plain");
    });
    constexpr int kCalls = 400;
    // Atomics cannot be copied or moved, so the vector gets its full size at once and never grows.
    std::vector<std::atomic<int>> ends(kCalls);
    std::atomic<int> total{0};
    std::promise<void> all;
    std::mt19937 rng(11);
    std::vector<std::shared_ptr<rt::http::HttpCall>> calls;
    for (int i = 0; i < kCalls; ++i) {
        HttpRequest rq = Req(server.Url("/r?d=" + std::to_string(rng() % 20)));
        // i is captured by value because the loop changes it; the counters are shared by
        // reference.
        calls.push_back(client.Send(rq, [&, i](const HttpResponse&) {
            ends[i].fetch_add(1);
            // The sum reaches kCalls in just one callback, so the promise is fulfilled once.
            if (total.fetch_add(1) + 1 == kCalls) all.set_value();
        }));
        if (rng() % 2) calls.back()->Cancel();
    }
    // Every third call is cancelled, possibly again or after its end, so repeated and late cancels
    // are mixed in.
    for (int i = 0; i < kCalls; i += 3) calls[i]->Cancel();
    // Waits for the completions before the counters they refer to are checked and go out of scope.
    ASSERT_EQ(all.get_future().wait_for(30s), std::future_status::ready);
    // Counted per call, since one call ending twice and another not at all would still add up to
    // the right total.
    for (int i = 0; i < kCalls; ++i) EXPECT_EQ(ends[i].load(), 1) << i;
}

}  // namespace
