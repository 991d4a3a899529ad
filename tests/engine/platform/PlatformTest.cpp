/*
 * Checks the engine's file access, application settings and text resources against a real
 * temporary folder. Each test gets its own folder with a root, a subfolder and a sibling outside
 * the root, so path rules can be tried on actual files and links. The settings, opened URLs and
 * observers live in static state of AppPlatform. The tests therefore call Setup before reading
 * paths, detach their callbacks and clear the URL list when done.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/platform/AppPlatform.h"
#include "engine/platform/Files.h"
#include "engine/platform/Resources.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// The folder name joins the process id and the test's name, so test processes running side by side
// do not touch each other's files.
class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("wk-platform-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left, as the tests
        // count and compare folder contents.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "root" / "sub");
        fs::create_directories(dir_ / "outside");
    }
    void TearDown() override { fs::remove_all(dir_); }
    void Write(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete when Write returns.
        std::ofstream(p, std::ios::binary) << text;
    }
    fs::path dir_;
};

TEST_F(PlatformTest, SafeJoinStaysInsideTheRoot) {
    const fs::path root = dir_ / "root";
    // A link that sits inside the root but leads out of it. The text of "link/x" looks harmless,
    // so refusing it takes a look at the file system.
    fs::create_directory_symlink(dir_ / "outside", root / "link");
    struct Case {
        std::string relative;
        bool allowed;
    };
    // Dots are judged by where the path ends up: "sub/../c" stays in the root while "sub/../../x"
    // climbs one level above it. The last entry gives its length explicitly, because a plain
    // literal would stop at the zero byte and test just "a".
    const Case cases[] = {
        {"a.json", true},
        {"sub/b.txt", true},
        {"sub/../c", true},
        {"./d", true},
        {"", true},
        {"../x", false},
        {"sub/../../x", false},
        {"/etc/passwd", false},
        {"link/x", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        auto p = SafeJoin(root, c.relative);
        EXPECT_EQ(p.has_value(), c.allowed) << "'" << c.relative << "'";
        if (p) {
            auto rel = p->lexically_relative(root);
            EXPECT_TRUE(rel.empty() || *rel.begin() != "..") << *p;
        }
    }
    // The result comes back normalised, with the "sub/.." pair folded away.
    EXPECT_EQ(*SafeJoin(root, "sub/../c"), root / "c");
}

TEST_F(PlatformTest, AtomicWriteReplacesWholeFilesAndLeavesNoTemporary) {
    const fs::path file = dir_ / "root" / "save.json";
    ASSERT_TRUE(WriteFileAtomic(file, "old"));
    ASSERT_TRUE(WriteFileAtomic(file, "new content"));
    EXPECT_EQ(*ReadFile(file), "new content");
    // A write that cannot land keeps the old file and explains itself.
    fs::create_directories(dir_ / "root" / "dir" / "inner");
    std::string error;
    // The target is a folder with something in it, which a file cannot replace. The error has to
    // name the path, and the folder has to survive with its content.
    EXPECT_FALSE(WriteFileAtomic(dir_ / "root" / "dir", "x", &error));
    EXPECT_NE(error.find("dir"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(dir_ / "root" / "dir" / "inner"));
    // Counting the entries catches a temporary file left behind by the successful writes or by the
    // failed one.
    int entries = 0;
    for (auto& e : fs::directory_iterator(dir_ / "root")) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 3);  // sub, dir, save.json
    // A missing file is an empty optional, which callers can tell apart from a file with no text.
    EXPECT_FALSE(ReadFile(dir_ / "root" / "missing").has_value());
}

TEST_F(PlatformTest, ApplicationPathsIdentityAndRecordedUrls) {
    ApplicationSettings s;
    s.dataFolder = dir_ / "data";
    s.userDataFolder = dir_ / "user";
    s.languageCode = "PT";
    s.batchMode = true;
    AppPlatform::Setup(s);
    EXPECT_EQ(AppPlatform::DataPath(), (dir_ / "data").string());
    EXPECT_EQ(AppPlatform::StreamingAssetsPath(), (dir_ / "data" / "StreamingAssets").string());
    EXPECT_EQ(AppPlatform::PersistentDataPath(), (dir_ / "user").string());
    EXPECT_EQ(AppPlatform::TemporaryCachePath(), (dir_ / "user" / "cache").string());
    // The cache folder exists on disk by now, though the test itself never creates it.
    EXPECT_TRUE(fs::is_directory(dir_ / "user" / "cache"));
    EXPECT_EQ(AppPlatform::Identifier(), "com.vantorp.wreckway");
    EXPECT_EQ(AppPlatform::Platform(), RuntimePlatform::LinuxPlayer);
    EXPECT_FALSE(AppPlatform::IsEditor());
    EXPECT_TRUE(AppPlatform::IsBatchMode());
    // The code was given as "PT" and reads back in lower case.
    EXPECT_EQ(AppPlatform::SystemLanguageCode(), "pt");
    EXPECT_EQ(AppPlatform::GetSystemLanguage(), SystemLanguage::Portuguese);

    // Vsync starts at -1 because 0 is the value expected from the observer.
    int seenFps = 0, seenVsync = -1;
    AppPlatform::SetFrameRateObserver([&](int fps, int vsync) {
        seenFps = fps;
        seenVsync = vsync;
    });
    AppPlatform::SetVSyncCount(0);
    AppPlatform::SetTargetFrameRate(60);
    // The observer gets both settings on a change: the last call came from the frame rate setter
    // and still carried the vsync count of 0.
    EXPECT_EQ(seenFps, 60);
    EXPECT_EQ(seenVsync, 0);
    EXPECT_EQ(AppPlatform::TargetFrameRate(), 60);
    // The observer refers to local variables but is kept in static state, so it has to be detached
    // before the test returns.
    AppPlatform::SetFrameRateObserver(nullptr);
    AppPlatform::SetTargetFrameRate(40);

    AppPlatform::OpenURL("https://example.invalid/privacy?a=1;rm -rf");
    AppPlatform::OpenURL("mailto:x");
    EXPECT_EQ(AppPlatform::OpenedURLs(),
              (std::vector<std::string>{"https://example.invalid/privacy?a=1;rm -rf", "mailto:x"}));
    AppPlatform::ClearOpenedURLs();
    EXPECT_TRUE(AppPlatform::OpenedURLs().empty());
}

TEST_F(PlatformTest, OnlyWebURLsReachTheSystemBrowserAndEveryURLIsRecorded) {
    std::vector<std::string> handed;
    AppPlatform::SetSystemBrowser([&handed](const std::string& u) { handed.push_back(u); });
    const std::vector<std::string> urls = {
        "https://play.example/store?id=a&b=c", "HTTP://example.invalid/x", "market://details?id=a",
        "file:///etc/passwd", "javascript:alert(1)", "intent://x#Intent;end", "https://",
        "https://a b", "https://a\n-x", "http:/one-slash", "-https://x"};
    for (const auto& u : urls) AppPlatform::OpenURL(u);
    // With no browser set, the next URL is recorded and not handed on, which is why the record
    // holds 11 + 1 = 12 entries and the handed list stays at two.
    AppPlatform::SetSystemBrowser(nullptr);
    AppPlatform::OpenURL("https://after.example/");
    EXPECT_EQ(handed, (std::vector<std::string>{"https://play.example/store?id=a&b=c",
                                                "HTTP://example.invalid/x"}));
    EXPECT_EQ(AppPlatform::OpenedURLs().size(), urls.size() + 1);
    AppPlatform::ClearOpenedURLs();
}

TEST_F(PlatformTest, ResourcesFindTextByPathWithoutExtension) {
    ApplicationSettings s;
    s.dataFolder = dir_ / "data";
    s.userDataFolder = dir_ / "user";
    AppPlatform::Setup(s);
    const fs::path res = dir_ / "data" / "Resources";
    Write(res / "Core" / "config.json", "{\"a\":1}");
    Write(res / "Core" / "config.txt", "txt loses to json");
    Write(res / "notes.txt", "plain");
    Write(res / "raw", "no extension");
    Write(dir_ / "data" / "secret.json", "outside the resources");
    EXPECT_EQ(Resources::LoadText("Core/config"), "{\"a\":1}");
    EXPECT_EQ(Resources::LoadText("notes"), "plain");
    EXPECT_EQ(Resources::LoadText("raw"), "no extension");
    EXPECT_FALSE(Resources::LoadText("Core/missing").has_value());
    // Data/secret.json does exist, so this name would find it if the lookup could climb out of the
    // resources folder.
    EXPECT_FALSE(Resources::LoadText("../secret").has_value());
    EXPECT_FALSE(Resources::LoadText("Core").has_value());  // a folder is not a text
}

}  // namespace
