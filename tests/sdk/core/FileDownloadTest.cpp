/*
 * Runs FileDownloadRequest against a loopback HTTP server and checks the events, status code,
 * error text and file that each transfer leaves behind. A test sets up routes, builds a request
 * with Make, attaches a Recorder and starts the download, mostly through Run, which waits until
 * Executed has been noted. Handlers normally run on the transfer thread, so what they share with
 * the test is atomic or guarded by a mutex. A request is good for one download, so a second
 * attempt needs a new one.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "AssetsTestSupport.h"
#include "LoopbackServer.h"
#include "sdk/core/Utility/FileUtility.h"
#include "sdk/core/Web/FileDownloadRequest.h"

namespace {

using namespace assetstest;
using namespace std::chrono_literals;
using Quorvane::Utility::TargetDirectory;
using Quorvane::Web::FileDownloaderStatusCode;
using Quorvane::Web::FileDownloadRequest;

// What a request told, in order, and on which thread.
struct Recorder {
    // Guards events and progress, which handlers fill on the transfer thread while the test thread
    // may read them.
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<float> progress;
    // Raised after "Executed" has been stored, so a test that waits for a count above zero finds
    // the complete event list.
    std::atomic<int> outcomes{0};
    std::atomic<bool> offMain{false};

    // The handlers keep a raw pointer to this recorder, so it must outlive the notifications of
    // the request. Call this before StartDownload, or early events are missed.
    void Attach(FileDownloadRequest& r) {
        auto note = [this](std::string what) {
            // Set once and never cleared, so a single event away from the main thread is enough to
            // show up at the end.
            if (!Quorvane::Threading::ThreadUtility::IsMainThread()) offMain = true;
            std::lock_guard lock(mutex);
            events.push_back(std::move(what));
        };
        r.Succeded.Subscribe([note] { note("Succeded"); });
        r.Failed.Subscribe([note] { note("Failed"); });
        r.Executed.Subscribe([this, note] {
            note("Executed");
            outcomes.fetch_add(1);
        });
        r.DownloadProgressChangedTo.Subscribe([this](float p) {
            std::lock_guard lock(mutex);
            progress.push_back(p);
        });
    }
    // Returns a copy, so the caller can compare it without holding the lock.
    std::vector<std::string> Events() {
        std::lock_guard lock(mutex);
        return events;
    }
};

class FileDownloadTest : public FolderTest {
protected:
    // The server stops before the base class tears down its part, so no route handler is still at
    // work during that cleanup.
    void TearDown() override {
        server.Stop();
        FolderTest::TearDown();
    }
    // Starts and waits for the outcome (events on the transfer thread).
    std::shared_ptr<FileDownloadRequest> Run(std::shared_ptr<FileDownloadRequest> r,
                                             Recorder& rec) {
        rec.Attach(*r);
        r->StartDownload();
        // EXPECT is used because this function returns a value, and the ASSERT macros only work in
        // functions returning void. After a timeout the test goes on, and its later checks fail
        // too.
        EXPECT_TRUE(PumpUntil([&] { return rec.outcomes.load() > 0; }));
        return r;
    }
    std::shared_ptr<FileDownloadRequest> Make(const std::string& path, const std::string& file,
                                              int32_t timeout = 60000) {
        return std::make_shared<FileDownloadRequest>(server.Url(path), file,
                                                     TargetDirectory::PersistentDataPath, timeout);
    }

    wktest::LoopbackServer server;
};

TEST(FileDownloaderStatusCodeTest, MessagesAndHttpMapping) {
    EXPECT_EQ(FileDownloaderStatusCode::GetMessage(0).value(),
              "File has been successfully downloaded.");
    EXPECT_EQ(FileDownloaderStatusCode::GetMessage(401).value(), "Web request has been cancelled.");
    EXPECT_EQ(FileDownloaderStatusCode::GetMessage(102).value(),
              "Destination target file exists. Set OverwriteIfExists to true, if you want to "
              "enable file overwrites");
    // A code without a text gives an empty optional, not an empty string.
    EXPECT_FALSE(FileDownloaderStatusCode::GetMessage(3).has_value());
    struct {
        // The pairs sit at the edges of the ranges: 200 to 299 give 0, 500 to 599 give 500, and
        // the other values, even 0 and 600, give 400.
        int http, code;
    } map[] = {{100, 400}, {199, 400}, {200, 0},   {299, 0},   {302, 400}, {404, 400},
               {499, 400}, {500, 500}, {503, 500}, {599, 500}, {600, 400}, {0, 400}};
    for (auto m : map)
        EXPECT_EQ(FileDownloaderStatusCode::AnalyzeHttpStatusCode(m.http), m.code) << m.http;
}

TEST_F(FileDownloadTest, DownloadsIntoTheFileWithProgressAndOneOutcome) {
    std::string body(300000, 'b');
    // 300000 bytes in pieces of 30000 make ten pieces, so there is progress to report before the
    // end.
    server.Trickle("/files/a.bin", body, 30000, 0ms);
    Recorder rec;
    auto r = Run(Make("/files/a.bin", "dl/a.bin"), rec);
    EXPECT_EQ(rec.Events(), (std::vector<std::string>{"Succeded", "Executed"}));
    EXPECT_TRUE(r->Completed());
    EXPECT_EQ(r->StatusCode(), 0);
    EXPECT_EQ(r->Error(), "");
    EXPECT_EQ(ReadFile(persistent / "dl/a.bin"), body);
    EXPECT_FLOAT_EQ(r->DownloadProgress(), 1.0f);
    // The lock is held to the end of the test. The mutex is not recursive, so calling Events()
    // below this line would deadlock.
    std::lock_guard lock(rec.mutex);
    ASSERT_FALSE(rec.progress.empty());
    // Equal neighbours pass this check; progress may repeat a value but must not go back.
    EXPECT_TRUE(std::is_sorted(rec.progress.begin(), rec.progress.end()));
    EXPECT_FLOAT_EQ(rec.progress.back(), 1.0f);
}

TEST_F(FileDownloadTest, ExistingTargetFailsWithoutTraffic) {
    // Atomic because the server runs its handlers on a thread of its own.
    std::atomic<int> hits{0};
    server.Get("/x", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content("new", "text/plain");
    });
    WriteFile(persistent / "x.bin", "old");
    Recorder rec;
    auto r = Run(Make("/x", "x.bin"), rec);
    EXPECT_EQ(rec.Events(), (std::vector<std::string>{"Failed", "Executed"}));
    EXPECT_EQ(r->StatusCode(), 102);
    EXPECT_EQ(r->Error(), "Destination target file (" + (persistent / "x.bin").string() +
                              ") exists. Set OverwriteIfExists to true, if you want to enable "
                              "file overwrites.");
    // The existing target has to be noticed before a connection is made, so the route is never
    // reached.
    EXPECT_EQ(hits.load(), 0);
    EXPECT_EQ(ReadFile(persistent / "x.bin"), "old");

    Recorder again;
    auto over = Make("/x", "x.bin");
    // Must be set before the start. The same route and target now succeed, and the old content is
    // replaced.
    over->OverwriteIfExists = true;
    Run(over, again);
    EXPECT_EQ(over->StatusCode(), 0);
    EXPECT_EQ(ReadFile(persistent / "x.bin"), "new");
}

TEST_F(FileDownloadTest, HttpErrorsMapToStatusCodes) {
    for (int status : {404, 503, 302}) {
        server.Get("/s" + std::to_string(status),
                   [status](const httplib::Request&, httplib::Response& res) {
                       res.status = status;
                       res.set_content("error page", "text/html");
                   });
    }
    // The response starts as a 200 and breaks off partway, so this case reaches the failure path
    // without an HTTP error status.
    server.Trickle("/drop", std::string(100000, 'd'), 10000, 0ms, "text/plain", 20000);
    struct Case {
        const char* path;
        int32_t code;
        const char* text;
    } cases[] = {
        {"/s404", 400, "The remote server returned an error: (404) Not Found."},
        {"/s503", 500, "The remote server returned an error: (503) Service Unavailable."},
        {"/s302", 400,
         "The remote server returned an error: (302) Found."},  // no Location to follow
        {"/drop", 1,
         nullptr},  // broke off after a 200: the success code never stands for a failure
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Recorder rec;
        // The path brings its own slash: "e" and "/s404" give "e/s404", a target inside a folder
        // that the download has to create.
        auto r = Run(Make(c.path, std::string("e") + c.path), rec);
        EXPECT_EQ(rec.Events(), (std::vector<std::string>{"Failed", "Executed"}));
        EXPECT_EQ(r->StatusCode(), c.code);
        if (c.text) EXPECT_EQ(r->Error(), c.text);
        // This also covers the broken transfer, whose exact text is not fixed by the table.
        EXPECT_FALSE(r->Error().empty());
        // Neither an error page nor a partial body may remain under the target name.
        EXPECT_FALSE(fs::exists(persistent / (std::string("e") + c.path)));
    }
}

TEST_F(FileDownloadTest, StalledServerTimesOutAfterTheWatchPeriod) {
    // Sends three bytes of a promised 5000 and then goes quiet, so the connection stays open
    // without progress.
    server.Stall("/stall", "abc", 5000);
    server.Trickle("/steady", std::string(1000, 's'), 100, 150ms);  // 1.35 s in all
    Recorder rec;
    auto t0 = std::chrono::steady_clock::now();
    auto r = Run(Make("/stall", "stall.bin", 400), rec);  // 400 ms: one 500 ms step
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(rec.Events(), (std::vector<std::string>{"Failed", "Executed"}));
    EXPECT_EQ(r->StatusCode(), 2);
    EXPECT_EQ(r->Error(), "Request timed out.");
    EXPECT_GE(took, 500ms);
    // A wide upper limit leaves room for slow machines and still shows that the default of 60
    // seconds was not used.
    EXPECT_LT(took, 5s);

    Recorder slow;
    // The transfer takes 1.35 s in all, well beyond the 400 ms timeout, but its pauses last 150
    // ms. It must succeed, so the timeout measures the time without data and not the whole
    // duration.
    auto s = Run(Make("/steady", "steady.bin", 400), slow);
    EXPECT_EQ(s->StatusCode(), 0) << s->Error();
    EXPECT_EQ(ReadFile(persistent / "steady.bin"), std::string(1000, 's'));
}

TEST_F(FileDownloadTest, CancelFailsWithTheCancelCode) {
    server.Stall("/stall", std::string(2000, 'a'), 100000);
    Recorder rec;
    auto r = Make("/stall", "c.bin");
    rec.Attach(*r);
    std::atomic<bool> moving{false};
    // Waiting for the first progress makes sure that the cancel hits a transfer under way and not
    // one that has yet to connect.
    r->DownloadProgressChanged.Subscribe([&] { moving = true; });
    r->StartDownload();
    ASSERT_TRUE(PumpUntil([&] { return moving.load(); }));
    r->CancelDownload();
    ASSERT_TRUE(PumpUntil([&] { return rec.outcomes.load() > 0; }));
    EXPECT_EQ(rec.Events(), (std::vector<std::string>{"Failed", "Executed"}));
    EXPECT_EQ(r->StatusCode(), 401);
    EXPECT_EQ(r->Error(), "Request has been cancelled.");
    r->CancelDownload();
    r->StartDownload();  // used once: nothing restarts it
    EXPECT_EQ(rec.outcomes.load(), 1);
}

TEST_F(FileDownloadTest, EventsWaitForTheMainThreadWhenAsked) {
    server.Get("/m", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("main", "text/plain");
    });
    // The static default is copied into a request when it is constructed. It is therefore switched
    // on just around Make and reset at once, so that other requests are not affected.
    FileDownloadRequest::DispatchEventsToMainThreadByDefault = true;
    auto r = Make("/m", "m.bin");
    FileDownloadRequest::DispatchEventsToMainThreadByDefault = false;
    EXPECT_TRUE(r->DispatchEventsInMainThread);
    Recorder rec;
    rec.Attach(*r);
    r->StartDownload();
    // The outcome is in, but nobody has heard of it before the queue runs.
    auto end = std::chrono::steady_clock::now() + 20s;
    // This loop just sleeps. Running the main-thread queue here would deliver the events before
    // the check that none has arrived.
    while (!r->Completed() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(r->Completed());
    EXPECT_TRUE(rec.Events().empty());
    // Runs the queued callbacks on the calling thread, which is why offMain stays false.
    Quorvane::Threading::ThreadUtility::InvokeAwaitingCallbacks();
    EXPECT_EQ(rec.Events(), (std::vector<std::string>{"Succeded", "Executed"}));
    EXPECT_FALSE(rec.offMain.load());
}

TEST_F(FileDownloadTest, UrlFileNamesThatLeaveTheFolderAreRefused) {
    // Answers any path with a success. Without it a 404 would also give code 400, and a refused
    // name could not be told from a missing page.
    server.Get(R"(/.*)", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("payload", "text/plain");
    });
    struct Case {
        const char* path;
        const char* file;  // nullptr: refused
    } cases[] = {{"/dir/ok.png?v=1", "ok.png"},
                 {"/dir/..%2F..%2Fevil", nullptr},
                 {"/dir/..", nullptr},
                 {"/dir/", nullptr},
                 {"/dir/a%5C..%5Cb", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // This constructor takes no file name and derives it from the URL: "/dir/ok.png?v=1" gives
        // "ok.png" without the query. %2F and %5C are an encoded slash and backslash, so the name
        // has to be judged after decoding.
        auto r = std::make_shared<FileDownloadRequest>(server.Url(c.path),
                                                       TargetDirectory::PersistentDataPath);
        Recorder rec;
        Run(r, rec);
        if (c.file) {
            EXPECT_EQ(r->StatusCode(), 0);
            EXPECT_EQ(ReadFile(persistent / c.file), "payload");
        } else {
            EXPECT_EQ(r->StatusCode(), 400);
            EXPECT_EQ(r->destinationPath, "");
        }
    }
    EXPECT_FALSE(fs::exists(root / "evil"));
    // Seen from the persistent folder, "../../evil" would land two levels up, which is the place
    // checked here.
    EXPECT_FALSE(fs::exists(persistent.parent_path().parent_path() / "evil"));
}

}  // namespace
