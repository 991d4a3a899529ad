// The game as a user runs it against the ad server: `wreckway --headless
// --ad-server URL` fetches the queue, downloads the creatives, shows a
// cross-promotion rewarded ad on the rewarded mechanism's turn and a
// cross-promotion banner on the banner's, reports their impressions and
// follows their clicks.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "tools/adserver/AdServer.h"

namespace {

using wreckway::adserver::Action;
using wreckway::adserver::AdServer;

struct GameRun {
    int status = -1;
    std::string out;
};

class GameAgainstAdServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::filesystem::path(::testing::TempDir()) /
               ("wreckway-adserver-game-" + std::to_string(::getpid()));
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
    }
    void TearDown() override { std::filesystem::remove_all(home); }
    GameRun Game() {
        std::string command = "XDG_DATA_HOME='" + home.string() + "' '" WRECKWAY_EXE "' --headless --frames 40 --seed 5 --data '" WK_DATA_DIR "' --prefs '" +
                              (home / "prefs.db").string() + "' --ad-server " + server.BaseUrl() + " 2>/dev/null";
        GameRun run;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return run;
        std::array<char, 4096> buffer;
        while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) run.out.append(buffer.data(), n);
        run.status = ::pclose(pipe);
        return run;
    }
    std::filesystem::path home;
    AdServer server{wreckway::adserver::Options{}};
};

// The run's cross-promotion figures, or -1 when the line has none.
struct CrossPromoFigures {
    int shown = -1, impressions = -1;
};
CrossPromoFigures Figures(const std::string& out) {
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(" cp_queue=ok cp_shown=(\\d+) cp_impressions=(\\d+) ")))
        return {};
    return {std::stoi(m[1]), std::stoi(m[2])};
}

// Besides the rewarded ad, the banner has its own cross-promotion turns
// ("TelkBannerInterval" 2: its first show and every second one), with its own
// ad from the banner unit. The held banner is shown once or twice in the run
// (its first turn goes to the mediation banner while its creative is still on
// the way) but reports one impression, as any ad object does. The web view's
// viewer clicks every ad it shows, so the clicks count the shows.
void ExpectOneRunOfBothUnits(const GameRun& run, const AdServer& server) {
    CrossPromoFigures f = Figures(run.out);
    EXPECT_EQ(f.impressions, 2) << run.out;
    EXPECT_TRUE(f.shown == 2 || f.shown == 3) << run.out;
    EXPECT_EQ(server.Count("/imp/rewarded-rally"), 1u);
    EXPECT_EQ(server.Count("/imp/banner-rally"), 1u);
    EXPECT_EQ(server.Count("/imp/rewarded-tower"), 0u);
    EXPECT_EQ(server.Count("/click/com.wreckway.rally"), size_t(f.shown)) << run.out;
}

TEST_F(GameAgainstAdServerTest, TheGameShowsReportsAndClicksACrossPromotionAd) {
    GameRun first = Game();
    ASSERT_EQ(first.status, 0) << first.out;
    EXPECT_EQ(server.Count("/api/queue"), 1u);
    ExpectOneRunOfBothUnits(first, server);
    // Each creative at most once, however many ads share it.
    for (const auto& r : server.Requests())
        if (r.path.rfind("/cdn/", 0) == 0) EXPECT_EQ(server.Count(r.path), 1u) << r.path;
    EXPECT_EQ(server.Count("/cdn/rally_full.png"), 1u);

    // A second launch finds the creatives in its cache: none is fetched again.
    server.ClearRequests();
    GameRun second = Game();
    ASSERT_EQ(second.status, 0) << second.out;
    ExpectOneRunOfBothUnits(second, server);
    for (const auto& r : server.Requests()) EXPECT_NE(r.path.rfind("/cdn/", 0), 0u) << r.path;
}

TEST_F(GameAgainstAdServerTest, AServerThatKeepsFailingLeavesTheGameWithoutCrossPromotion) {
    server.Script("/api/queue", {Action::Status(503), Action::Drop(), Action::Status(500)});
    GameRun run = Game();
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(std::regex_search(run.out, std::regex(" cp_queue=failed cp_shown=0 cp_impressions=0 "))) << run.out;
    EXPECT_EQ(server.Count("/api/queue"), 3u);
    EXPECT_EQ(server.Count("/imp/rewarded-rally"), 0u);
}

}  // namespace
