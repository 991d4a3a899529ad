// A download killed midway (the whole process, without warning) leaves no
// record that claims a complete file, so nothing half-written is served.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>

#include "AssetsTestSupport.h"
#include "LoopbackServer.h"
#include "sdk/core/Assets/AssetsService.h"
#include "sdk/core/Assets/Cache.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

using namespace assetstest;
using namespace std::chrono_literals;
using namespace Quorvane::Assets;

// Used by both processes: the child downloads from this configuration, and the parent clears the
// cache with the same one. The relative path leads to the server's /slow handler.
std::shared_ptr<Config::AssetsConfigNode> Node(const std::string& server) {
    auto node = std::make_shared<Config::AssetsConfigNode>();
    node->serverConfig.url = server;
    AssetsResource r;
    r.identifier = "movie";
    r.defaultVariant.serverRelativePath = "slow";
    node->resources.push_back(r);
    return node;
}

// Run only as the child of the test below: starts both downloads and waits
// to be killed.
TEST(DownloadKillChild, Run) {
    const char* root = std::getenv("WK_KILL_ROOT");
    const char* server = std::getenv("WK_KILL_SERVER");
    // In an ordinary run of the whole binary the variables are unset, so this test steps aside
    // instead of looping forever.
    if (!root || !server) GTEST_SKIP() << "runs as the child of DownloadKillTest";
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a parent that failed
    Quorvane::RegisterServiceLibraries(Quorvane::CoreServiceLibraries());
    // The loop at the end delivers the callbacks on this thread, so it must be the one known as
    // the main thread.
    Quorvane::Threading::ThreadUtility::SetMainThreadId();
    Quorvane::Engine::ApplicationValues v;
    // The child writes into the parent's folder, where the parent can look at what the kill left
    // behind.
    v.persistentDataPath = root;
    Quorvane::Engine::Application::CacheRuntimeValues(v);
    auto service = std::make_shared<AssetsService>();
    service->UseConfigNode(Node(server));
    service->Initialize();
    IAssetsService& assets = *service;
    assets.LoadTexture("movie");
    // The query and version 1 must match what the parent looks up afterwards.
    assets.DownloadTemporaryResource(std::string(server) + "/slow?temp", 1, {}, {}, {});
    for (;;) {
        Quorvane::Threading::ThreadUtility::InvokeAwaitingCallbacks();
        std::this_thread::sleep_for(5ms);
    }
}

class DownloadKillTest : public FolderTest {};

TEST_F(DownloadKillTest, AKilledDownloadLeavesNothingThatLooksComplete) {
    wktest::LoopbackServer server;
    // Atomic because the server's threads add to it while the test thread polls it.
    std::atomic<size_t> sent{0};
    std::string body(4 << 20, 'm');
    server.Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(body.size(), "video/mp4",
                                 [&](size_t offset, size_t length, httplib::DataSink& sink) {
                                     // The first piece goes out at once and each later one waits 5
                                     // ms. A body of 4 MiB in pieces of 16 KiB takes 256 writes,
                                     // so a transfer lasts over 1.2 seconds, long enough to be
                                     // killed midway.
                                     if (offset > 0 && !server.Pause(5ms)) return false;
                                     size_t n = std::min<size_t>(length, 16384);
                                     sent += n;
                                     return sink.write(body.data() + offset, n);
                                 });
    });

    std::string rootEnv = "WK_KILL_ROOT=" + persistent.string();
    std::string serverEnv = "WK_KILL_SERVER=" + server.Url("");
    // Holds bare pointers into the environment and the two strings above, which must stay alive
    // and unchanged until the spawn. The null entry marks the end.
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(rootEnv.data());
    env.push_back(serverEnv.data());
    env.push_back(nullptr);
    std::string filter = "--gtest_filter=DownloadKillChild.Run";
    // The child is this same binary, narrowed by the filter to the one test above.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, env.data()), 0);
    // Kills and collects the child when a failed assertion leaves the test early.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            if (pid <= 0) return;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reaper{child};

    // Both transfers are well under way (about a quarter each) when the
    // process dies.
    auto end = std::chrono::steady_clock::now() + 60s;
    while (sent.load() < 2 * (1 << 20) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    ASSERT_GE(sent.load(), 2u * (1 << 20));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child has been collected and its pid may be reused, so the destructor must not signal
    // it.
    reaper.pid = 0;
    // False if the child had ended by itself, for instance by skipping its test.
    EXPECT_TRUE(WIFSIGNALED(status));
    server.Stop();

    // Nothing claims to be complete, and the next start sweeps the pieces.
    std::string url = server.Url("/slow?temp");
    // Starts as true, so the false expected below proves that the call set it.
    bool upToDate = true;
    EXPECT_FALSE(Cache::GetCachedFilePathForUrl(url, 1, upToDate));
    EXPECT_FALSE(upToDate);
    EXPECT_FALSE(Cache::IsCachedVersionUpToDate("AssetBundles/movie", 1));
    EXPECT_TRUE(Cache::GetFilesInDirectory("AssetBundles").empty());
    EXPECT_TRUE(Cache::GetFilesInDirectory("Temp").empty());
    // Empty folders may remain after this; only regular files count as leftovers.
    Cache::ClearCache(*Node(server.Url("")));
    for (const auto& entry : fs::recursive_directory_iterator(persistent))
        EXPECT_FALSE(entry.is_regular_file()) << entry.path();
}

}  // namespace
