/*
 * Tests FileUtility on real files in a temporary folder: building paths, reading, writing, moving
 * and deleting, and the refusal of paths that leave their folder. SetUp points the process-wide
 * Application values at subfolders of that root, and FileUtility resolves each TargetDirectory
 * through them. Streaming assets are read-only and come from a package, played here by an ordinary
 * folder or by a supplied reader. Some tests replace the Application values midway, and the next
 * SetUp puts them back.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "engine/core/Debug.h"
#include "runtime/core/Exceptions.h"
#include "sdk/core/Engine/Application.h"
#include "sdk/core/Utility/FileUtility.h"

namespace {

namespace fs = std::filesystem;
using Quorvane::Engine::Application;
using Quorvane::Utility::FileUtility;
using Quorvane::Utility::TargetDirectory;

// Prepares files without going through FileUtility. Binary mode keeps line ends and byte-order
// marks exactly as given.
void WriteRaw(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

class FileUtilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name keeps the tests of one run apart. The same folder name can come up again
        // in a later run, so leftovers are removed before use.
        root_ =
            fs::temp_directory_path() /
            ("sdkcore-files-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        // The "package" is a folder here: <data>/app/base.apk/StreamingAssets/...
        Quorvane::Engine::ApplicationValues v;
        v.dataPath = (root_ / "app" / "base.apk").string();
        v.persistentDataPath = (root_ / "persistent").string();
        v.temporaryCachePath = (root_ / "cache").string();
        v.streamingAssetsPath = (root_ / "app" / "base.apk" / "StreamingAssets").string();
        // The values are static, so they must be set anew for each test; otherwise a path cached
        // by an earlier test would still apply.
        Application::CacheRuntimeValues(v);
    }
    void TearDown() override {
        // The reader is static too. Resetting it keeps a supplied one from serving the tests that
        // follow.
        FileUtility::SetPackageReader(nullptr);
        fs::remove_all(root_);
    }
    fs::path root_;
};

TEST_F(FileUtilityTest, PathHelpers) {
    Quorvane::Engine::ApplicationValues v;
    // These paths need not exist, since the checks below concern the resulting strings and read no
    // file.
    v.dataPath = "/data/app/x/base.apk";
    v.persistentDataPath = "/p";
    Application::CacheRuntimeValues(v);
    EXPECT_EQ(FileUtility::GetGlobalPathToFile("a/b.json", TargetDirectory::StreamingAssets),
              "jar:file:///data/app/x/base.apk!/assets/a/b.json");
    EXPECT_EQ(FileUtility::GetGlobalPathToFile("a/./b.json", TargetDirectory::PersistentDataPath),
              "/p/a/b.json");
    EXPECT_EQ(FileUtility::GetGlobalPathToFile("/etc/x", TargetDirectory::Global), "/etc/x");
    // The package name in front of the "!" is swapped for base.apk, while the folder before it and
    // the entry after it stay as they are.
    EXPECT_EQ(FileUtility::GetFilePathInBaseApk(
                  "jar:file:///data/app/x/split_config.arm64_v8a.apk!/assets/c.json"),
              "jar:file:///data/app/x/base.apk!/assets/c.json");
    // An existing slash is not doubled and an empty part in the middle is skipped, but an empty
    // last part leaves a trailing slash.
    EXPECT_EQ(FileUtility::CombinePath({"a/", "b", "", "c"}), "a/b/c");
    EXPECT_EQ(FileUtility::CombinePath({"a", "b", ""}), "a/b/");
    EXPECT_EQ(FileUtility::FixPathFileProtocol("/sdcard/x"), "file:///sdcard/x");
    EXPECT_EQ(FileUtility::FixPathFileProtocol("http://h/x"), "http://h/x");
    // The code fills the low 16 bits below 0x8007: 112 is 0x70, which gives 0x80070070. The way
    // back takes the low bits, so 0x0020 gives 32.
    EXPECT_EQ(FileUtility::GetHResultFromErrorCode(112), int32_t(0x80070070));
    EXPECT_EQ(FileUtility::GetErrorCodeFromHresult(int32_t(0x80070020)), 32);
    EXPECT_THROW(FileUtility::GetGlobalPathToFile("x", TargetDirectory(9)),
                 rt::ArgumentOutOfRangeException);
}

TEST_F(FileUtilityTest, PathsFromOutsideNeverLeaveTheirFolder) {
    engine::LogCapture log;
    // The length is given because a plain literal would end at the zero byte and turn this entry
    // into a harmless "a".
    const std::string_view refused[] = {"../x", "a/../../x", "/etc/passwd", "..",
                                        std::string_view("a\0b", 3)};
    // Each path goes through resolving, writing and reading, with a different target folder each
    // time, so a check made in just one of them would not pass.
    for (std::string_view bad : refused) {
        EXPECT_EQ(FileUtility::GetGlobalPathToFile(bad, TargetDirectory::PersistentDataPath), "")
            << bad;
        EXPECT_FALSE(FileUtility::WriteTextFile(bad, "x", TargetDirectory::Cache));
        EXPECT_FALSE(FileUtility::ReadTextFile(bad, TargetDirectory::StreamingAssets));
    }
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "leaves its folder and is refused"));
    // From the cache folder both "../x" and "a/../../x" lead to this place, so a write that
    // slipped through would show here.
    EXPECT_FALSE(fs::exists(root_ / "x"));
    // A link inside the folder that points out of it is refused as well.
    fs::create_directories(root_ / "persistent");
    // "out/x" contains no "..", so comparing the text of the path is not enough; the link has to
    // be followed to see that it ends outside.
    fs::create_directory_symlink(root_, root_ / "persistent" / "out");
    EXPECT_EQ(FileUtility::GetGlobalPathToFile("out/x", TargetDirectory::PersistentDataPath), "");
    // A ".." that stays inside the folder is allowed and resolved: "a/../b" becomes "b".
    EXPECT_EQ(FileUtility::GetGlobalPathToFile("a/../b", TargetDirectory::PersistentDataPath),
              (root_ / "persistent" / "b").string());
}

TEST_F(FileUtilityTest, WriteReadMoveDelete) {
    auto P = TargetDirectory::PersistentDataPath;
    EXPECT_FALSE(FileUtility::FileExists("d/a.txt", P));
    EXPECT_FALSE(FileUtility::ReadTextFile("d/a.txt", P));
    // The folder d does not exist yet, so the write has to create it. The two escaped bytes are
    // one UTF-8 character and must come back unchanged.
    EXPECT_TRUE(FileUtility::WriteTextFile("d/a.txt", "h\xc3\xa9llo", P));
    EXPECT_TRUE(FileUtility::FileExists("d/a.txt", P));
    EXPECT_TRUE(FileUtility::DirectoryExists("d", P));
    EXPECT_EQ(FileUtility::ReadTextFile("d/a.txt", P), "h\xc3\xa9llo");
    EXPECT_TRUE(FileUtility::WriteTextFile("d/a.txt", "short", P));  // replaces the whole file
    EXPECT_EQ(FileUtility::ReadTextFile("d/a.txt", P), "short");
    EXPECT_EQ(
        std::distance(fs::directory_iterator(root_ / "persistent" / "d"), fs::directory_iterator()),
        1);  // no temporary file left behind
    // Zero, line feed and carriage return are the bytes that text handling would cut off or
    // convert.
    const uint8_t bytes[] = {0, 255, 10, 13};
    EXPECT_TRUE(FileUtility::WriteBinaryFile("b.bin", bytes, P));
    EXPECT_EQ(FileUtility::ReadBinaryFile("b.bin", P), (std::vector<uint8_t>{0, 255, 10, 13}));

    // The folders e and f are missing beforehand, so the move has to create them.
    EXPECT_TRUE(FileUtility::MoveFile("d/a.txt", "e/f/moved.txt", P));
    EXPECT_FALSE(FileUtility::FileExists("d/a.txt", P));
    EXPECT_EQ(FileUtility::ReadTextFile("e/f/moved.txt", P), "short");
    // An occupied target throws instead of returning false. The source stays in place, which lets
    // the same call be repeated below to read the message.
    EXPECT_THROW(FileUtility::MoveFile("b.bin", "e/f/moved.txt", P), rt::IOException);
    try {
        FileUtility::MoveFile("b.bin", "e/f/moved.txt", P);
    } catch (const rt::IOException& e) {
        EXPECT_EQ(e.Message(), "Cannot move file to the occupied path.");
    }
    EXPECT_TRUE(FileUtility::DeleteFile("b.bin", P));
    EXPECT_TRUE(FileUtility::DeleteFile("b.bin", P));  // already gone: nothing to do
    EXPECT_TRUE(FileUtility::CreateDirectory("g/h", P));
    EXPECT_TRUE(FileUtility::DirectoryExists("g/h", P));
    // The folder still contains h, so the delete has to take the contents along.
    EXPECT_TRUE(FileUtility::DeleteDirectory("g", P));
    EXPECT_FALSE(FileUtility::DirectoryExists("g", P));

    // Text from the file system keeps its line ends; a byte-order mark is dropped.
    WriteRaw(root_ / "persistent" / "bom.txt", "\xEF\xBB\xBFx\r\ny");
    EXPECT_EQ(FileUtility::ReadTextFile("bom.txt", P), "x\r\ny");
}

TEST_F(FileUtilityTest, WritingWhereNoFolderCanBeMadeFailsWithALog) {
    // A file sits where the write needs a folder, so creating the parent fails. The caller gets
    // false and a log entry, not an exception.
    WriteRaw(root_ / "persistent" / "plain", "file, not a folder");
    engine::LogCapture log;
    EXPECT_FALSE(
        FileUtility::WriteTextFile("plain/inner.txt", "x", TargetDirectory::PersistentDataPath));
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "failed"));
    EXPECT_FALSE(FileUtility::WriteTextFile("", "x", TargetDirectory::Global));
    EXPECT_TRUE(log.Contains("Can't get parent directory of target path "));
}

TEST_F(FileUtilityTest, StreamingAssetsAreReadFromThePackageAndNeverWritten) {
    auto S = TargetDirectory::StreamingAssets;
    WriteRaw(root_ / "app" / "base.apk" / "StreamingAssets" / "cfg" / "a.json",
             "line1\r\nline2\nlast");
    EXPECT_TRUE(FileUtility::FileExists("cfg/a.json", S));
    // The package's line reader gives each line with one line feed.
    EXPECT_EQ(FileUtility::ReadTextFile("cfg/a.json", S), "line1\nline2\nlast\n");
    // The stored bytes are 7 for "line1" with both line-end characters, 6 for "line2" with one,
    // and 4 for "last", 17 together.
    EXPECT_EQ(FileUtility::ReadBinaryFile("cfg/a.json", S)->size(), 17u);  // bytes as stored
    EXPECT_FALSE(FileUtility::ReadTextFile("cfg/none.json", S));

    // From a split package, the base package is tried next.
    Quorvane::Engine::ApplicationValues v;
    // No package exists under this name, so the first lookup misses and the base.apk beside it has
    // to supply the file.
    v.dataPath = (root_ / "app" / "split_config.arm64_v8a.apk").string();
    Application::CacheRuntimeValues(v);
    EXPECT_EQ(FileUtility::ReadTextFile("cfg/a.json", S), "line1\nline2\nlast\n");
    EXPECT_TRUE(FileUtility::FileExists("cfg/a.json", S));

    engine::LogCapture log;
    EXPECT_FALSE(FileUtility::WriteTextFile("cfg/a.json", "x", S));
    FileUtility::WriteTextFileAsync("cfg/a.json", "x", S);
    // One entry comes from each write. The count is taken straight after the asynchronous call, so
    // its refusal must be logged before that call returns.
    EXPECT_EQ(log.Count(engine::LogType::Error), 2u);
    EXPECT_TRUE(log.Contains("You can't write to Streaming assets in runtime!"));
    log.Clear();
    EXPECT_FALSE(FileUtility::DeleteFile("cfg/a.json", S));
    EXPECT_FALSE(FileUtility::MoveFile("cfg/a.json", "b.json", S));
    EXPECT_FALSE(FileUtility::CreateDirectory("d", S));
    EXPECT_FALSE(FileUtility::DeleteDirectory("cfg", S));
    // One entry for each of the four refused changes, counted from the Clear above.
    EXPECT_EQ(log.Count(engine::LogType::Error), 4u);
    EXPECT_TRUE(log.Contains("You can't modify Streaming Assets in runtime!"));
    EXPECT_TRUE(fs::exists(root_ / "app" / "base.apk" / "StreamingAssets" / "cfg" / "a.json"));
}

TEST_F(FileUtilityTest, APackageReaderCanBeSupplied) {
    // Stands in for the package and knows just the base.apk. Read notes the URL before it decides,
    // so failed lookups are recorded as well.
    struct Fake : Quorvane::Utility::IPackageReader {
        std::vector<std::string> asked;
        bool Exists(const std::string& url) override {
            return url.find("base.apk") != std::string::npos;
        }
        std::optional<std::vector<uint8_t>> Read(const std::string& url) override {
            asked.push_back(url);
            if (url.find("base.apk") == std::string::npos) return std::nullopt;
            return std::vector<uint8_t>{'o', 'k'};
        }
    };
    // The test keeps its own shared pointer to inspect the recorded URLs after the reader has been
    // handed over.
    auto fake = std::make_shared<Fake>();
    FileUtility::SetPackageReader(fake);
    Quorvane::Engine::ApplicationValues v;
    v.dataPath = "/data/app/x/split.apk";
    Application::CacheRuntimeValues(v);
    // The reader supplies "ok" without a line end; reading as text adds one line feed after the
    // last line, as it does for a package folder.
    EXPECT_EQ(FileUtility::ReadTextFile("z.txt", TargetDirectory::StreamingAssets), "ok\n");
    EXPECT_EQ(fake->asked,
              (std::vector<std::string>{"jar:file:///data/app/x/split.apk!/assets/z.txt",
                                        "jar:file:///data/app/x/base.apk!/assets/z.txt"}));
}

TEST_F(FileUtilityTest, AsynchronousWriteCallsBackWhenDone) {
    // The callback uses these locals by reference, so the test must not return before it has run.
    std::mutex m;
    std::condition_variable cv;
    bool done = false, result = false;
    FileUtility::WriteTextFileAsync("async/out.txt", "later", TargetDirectory::Cache, [&](bool ok) {
        // The lock is held across the notification. The waiting test therefore cannot wake up,
        // return and destroy the condition variable in between.
        std::lock_guard lock(m);
        done = true;
        result = ok;
        cv.notify_one();
    });
    std::unique_lock lock(m);
    // The condition covers a callback that finished before the wait began, as well as a wake-up
    // without cause.
    cv.wait(lock, [&] { return done; });
    EXPECT_TRUE(result);
    EXPECT_EQ(FileUtility::ReadTextFile("async/out.txt", TargetDirectory::Cache), "later");
}

}  // namespace
