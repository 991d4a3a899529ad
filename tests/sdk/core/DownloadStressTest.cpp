// Many downloads at once against a loopback server that answers late, drops
// connections, stalls and fails, with cancels and time-outs racing the
// answers: every request must end exactly once. Also run under
// ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <random>

#include "AssetsTestSupport.h"
#include "LoopbackServer.h"
#include "sdk/core/Assets/AssetsService.h"
#include "sdk/core/Utility/FileUtility.h"
#include "sdk/core/Web/FileDownloadRequest.h"

namespace {

using namespace assetstest;
using namespace std::chrono_literals;
using Quorvane::Utility::TargetDirectory;
using Quorvane::Web::FileDownloadRequest;

// The query of each URL tells the server how to behave, so a test can mix late, broken and good
// answers without any state on the server.
class DownloadStressTest : public FolderTest {
protected:
    void SetUp() override {
        FolderTest::SetUp();
        // /r?d=<ms before the answer>&m=<ok|drop|stall|err>&n=<unique>
        server.Get("/r", [this](const httplib::Request& q, httplib::Response& res) {
            int delay = std::stoi(q.get_param_value("d"));
            std::string mode = q.get_param_value("m");
            if (delay > 0 && !server.Pause(std::chrono::milliseconds(delay))) return;
            if (mode == "err") {
                res.status = 503;
                return;
            }
            std::string body(2048, 'x');
            // The provider runs after this handler has returned, so it keeps its own copies of the
            // body and the mode.
            res.set_content_provider(
                body.size(), "image/png",
                [this, body, mode](size_t offset, size_t length, httplib::DataSink& sink) {
                    // The full 2048 bytes were announced, so ending after 1024 leaves the client
                    // with a body cut short.
                    if (mode == "drop" && offset >= 1024) return false;
                    // Half a second without a byte: as long as the short watch.
                    if (mode == "stall" && offset == 1024 && !server.Pause(500ms)) return false;
                    // At most 1024 bytes go out per call, so the second call starts at offset 1024
                    // exactly, which the stall check above relies on.
                    return sink.write(body.data() + offset, std::min<size_t>(length, 1024));
                });
        });
    }
    void TearDown() override {
        // The server stops first, so no handler is still answering while the folders are taken
        // down.
        server.Stop();
        FolderTest::TearDown();
    }

    std::string Url(std::mt19937& rng, int n) {
        static const char* modes[] = {"ok", "ok", "ok", "drop", "stall", "err"};
        // One answer in four comes after 480 to 519 ms, on both sides of the 500 ms step in which
        // time-outs are noticed; the others come within 29 ms.
        int delay = rng() % 4 == 0 ? 480 + int(rng() % 40) : int(rng() % 30);
        return server.Url("/r?d=" + std::to_string(delay) + "&m=" + modes[rng() % 6] +
                          "&n=" + std::to_string(n));
    }

    wktest::LoopbackServer server{64};
};

TEST_F(DownloadStressTest, EveryFileDownloadEndsExactlyOnce) {
    constexpr int kRequests = 2000;
    // The fixed seed repeats the choices made while the requests are started. In the waiting loop
    // the number of draws depends on timing, so runs differ from there on.
    std::mt19937 rng(1234);
    // Atomic because the test thread only sleeps and never delivers callbacks itself, so they
    // arrive on other threads.
    std::vector<std::atomic<int>> executed(kRequests), outcomes(kRequests);
    std::atomic<int> total{0};
    std::vector<std::shared_ptr<FileDownloadRequest>> requests;
    for (int i = 0; i < kRequests; ++i) {
        // A 400 ms time-out watches in one 500 ms step: the late answers race it.
        auto r = std::make_shared<FileDownloadRequest>(Url(rng, i), "stress/f" + std::to_string(i),
                                                       TargetDirectory::PersistentDataPath,
                                                       rng() % 2 ? 400 : 60000);
        r->OverwriteIfExists = true;
        // Success and failure share one counter, so a request that reports both, or either of them
        // twice, shows up as 2.
        r->Succeded.Subscribe([&, i] { outcomes[i].fetch_add(1); });
        r->Failed.Subscribe([&, i] { outcomes[i].fetch_add(1); });
        r->Executed.Subscribe([&, i] {
            executed[i].fetch_add(1);
            total.fetch_add(1);
        });
        r->StartDownload();
        requests.push_back(r);
        // The pick may be just started, already finished or cancelled before; cancelling it again
        // must not produce a second ending.
        if (rng() % 5 == 0) requests[rng() % requests.size()]->CancelDownload();
    }
    // Cancels that race answers already on their way.
    for (int i = 0; i < kRequests; i += 7) requests[i]->CancelDownload();
    // The limit turns a request that never ends into a failed assertion instead of a test that
    // hangs.
    auto end = std::chrono::steady_clock::now() + 120s;
    while (total.load() < kRequests && std::chrono::steady_clock::now() < end) {
        if (rng() % 3 == 0) requests[rng() % kRequests]->CancelDownload();
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_EQ(total.load(), kRequests);
    std::this_thread::sleep_for(100ms);  // a second outcome would show up here
    std::map<int32_t, int> byCode;
    for (int i = 0; i < kRequests; ++i) {
        ++byCode[requests[i]->StatusCode()];
        ASSERT_EQ(executed[i].load(), 1) << i;
        ASSERT_EQ(outcomes[i].load(), 1) << i;
        ASSERT_TRUE(requests[i]->Completed());
        // Status 0 claims success, so the file must hold all 2048 bytes; a transfer dropped at
        // 1024 must not get here.
        if (requests[i]->StatusCode() == 0)
            ASSERT_EQ(ReadFile(persistent / ("stress/f" + std::to_string(i))).size(), 2048u) << i;
    }
    // Every kind of ending took part: success, time-out, cancel, server error,
    // a dropped connection.
    for (int32_t code : {0, 2, 401, 500, 1}) EXPECT_GT(byCode[code], 0) << code;
}

TEST_F(DownloadStressTest, EveryAssetRequestFinishesExactlyOnce) {
    auto service = std::make_shared<Quorvane::Assets::AssetsService>();
    auto node = std::make_shared<Quorvane::Assets::Config::AssetsConfigNode>();
    // The same short time-out as in the test above, so the late answers race it here too.
    node->timeout = 400;
    service->UseConfigNode(node);
    service->Initialize();
    Quorvane::Assets::IAssetsService& assets = *service;
    constexpr int kRequests = 600;
    std::mt19937 rng(99);
    // Plain integers, unlike the counters above, so the finish callbacks have to run on this
    // thread, while it pumps.
    std::vector<int> finished(kRequests, 0);
    std::vector<std::shared_ptr<Quorvane::Assets::ITextureRequest>> requests;
    for (int i = 0; i < kRequests; ++i) {
        requests.push_back(assets.LoadTemporaryTexture(
            Url(rng, i), 1,
            [&, i](const std::shared_ptr<Quorvane::Assets::ITextureRequest>&) { ++finished[i]; }));
        if (rng() % 4 == 0) requests[rng() % requests.size()]->CancelDownload();
    }
    // Cancels go on between pumps, so some of them hit requests whose answer has arrived but has
    // not been delivered yet.
    ASSERT_TRUE(PumpUntil([&] {
        if (rng() % 5 == 0) requests[rng() % kRequests]->CancelDownload();
        return std::all_of(requests.begin(), requests.end(), [](auto& r) { return r->IsDone(); });
    }));
    // Let the transfers still under way (cancelled requests) report too.
    auto end = std::chrono::steady_clock::now() + 30s;
    // A cancelled request is done before its transfer is. Pumping until no call is active lets a
    // late report raise a count to 2 before the counts are checked.
    while (rt::http::HttpClient::ActiveCalls() > 0 && std::chrono::steady_clock::now() < end) {
        PumpUntil([] { return true; });
        std::this_thread::sleep_for(1ms);
    }
    // A call may end after the last pump but before the loop's check, which would leave its
    // callback waiting; this pump delivers it.
    PumpUntil([] { return true; });
    for (int i = 0; i < kRequests; ++i) ASSERT_EQ(finished[i], 1) << i;
    service->Deinitialize();
}

}  // namespace
