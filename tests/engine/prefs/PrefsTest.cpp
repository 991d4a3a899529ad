/*
 * Tests the key-value preference store against real SQLite files in a folder of its own per test.
 * Values are written, the store is closed by leaving a scope, and a second store on the same file
 * shows what truly reached the disk. Damaged, foreign and locked files check the other side: the
 * store goes on in memory and leaves the file as it was. Inner scopes matter throughout, since
 * destroying a store also saves it and destroying a Locker frees the file.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "engine/core/Debug.h"
#include "engine/prefs/Prefs.h"

namespace fs = std::filesystem;
using engine::PrefsStore;

namespace {

class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("wk-prefs-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path File(const char* name = "prefs.db") const { return dir_ / name; }
    // Reads in binary mode so that comparisons are byte for byte. A file that cannot be opened
    // reads as empty text.
    static std::string ReadAll(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A wait of 0 ms makes a store that meets a lock fail at once, which keeps the lock tests
    // quick.
    engine::PrefsOptions NoWait() const { return {.busyTimeoutMs = 0}; }

    fs::path dir_;
};

// Holds the file's write lock from a second connection, as another process would.
struct Locker {
    sqlite3* db = nullptr;
    // With exclusive set, other connections cannot even read the file. Without it, the lock keeps
    // out writers.
    explicit Locker(const fs::path& file, bool exclusive) {
        sqlite3_open(file.c_str(), &db);
        // In WAL mode BEGIN EXCLUSIVE alone still lets readers in. The exclusive locking mode
        // shuts them out as well, which the test that opens a locked file needs.
        if (exclusive) sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
        // EXPECT and not ASSERT, because a failing ASSERT returns from the function and a
        // constructor does not allow that.
        EXPECT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        // Touch the table so the exclusive lock is really taken in WAL mode.
        sqlite3_exec(db, "UPDATE prefs SET kind = kind WHERE 0", nullptr, nullptr, nullptr);
    }
    // Gives the lock back at the end of the scope, after which the tests expect to open or save
    // the file normally.
    ~Locker() {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
};

TEST_F(PrefsTest, ValuesSurviveReopeningTheStore) {
    {
        PrefsStore s(File());
        ASSERT_TRUE(s.IsPersistent()) << s.LastError();
        s.SetInt("level", 7);
        s.SetFloat("volume", 0.25f);
        // Quotes and SQL inside a value must come back unchanged, which fails if values are pasted
        // into statements as text.
        s.SetString("name", "it's \"quoted\"; DROP TABLE prefs; --");
        s.SetString("gone", "x");
        ASSERT_TRUE(s.Save());
        // Deletes a key that the save above has already written, so closing has to carry out a
        // deletion as well as an update.
        s.DeleteKey("gone");
        s.SetInt("level", 8);  // not saved explicitly: closing saves it
    }
    PrefsStore s(File());
    EXPECT_EQ(s.GetInt("level"), 8);
    EXPECT_FLOAT_EQ(s.GetFloat("volume"), 0.25f);
    EXPECT_EQ(s.GetString("name"), "it's \"quoted\"; DROP TABLE prefs; --");
    EXPECT_FALSE(s.HasKey("gone"));
    // Unset and mismatched kinds read as the default.
    EXPECT_EQ(s.GetString("missing"), "");
    EXPECT_EQ(s.GetInt("missing", -3), -3);
    // The key holds a string, so reading it as an int gives the caller's default of 5, while the
    // key itself still counts as present.
    EXPECT_EQ(s.GetInt("name", 5), 5);
    EXPECT_TRUE(s.HasKey("name"));

    s.DeleteAll();
    // Set after DeleteAll and before the save, so the wipe must reach the file without taking this
    // newer value with it.
    s.SetInt("after", 1);
    ASSERT_TRUE(s.Save());
    PrefsStore again(File());
    EXPECT_FALSE(again.HasKey("level"));
    EXPECT_EQ(again.GetInt("after"), 1);
}

TEST_F(PrefsTest, CorruptFileIsReportedAndNeverReplaced) {
    const std::string junk = "this is not a database, but it is someone's file\n";
    { std::ofstream(File(), std::ios::binary) << junk; }
    {
        // Created before the store because the error is logged while the store is being
        // constructed.
        engine::LogCapture log;
        PrefsStore s(File());
        EXPECT_TRUE(log.Contains(engine::LogType::Error, "not a database")) << s.LastError();
        EXPECT_FALSE(s.IsPersistent());
        EXPECT_NE(s.LastError().find("prefs.db"), std::string::npos) << s.LastError();
        // The run goes on in memory.
        EXPECT_EQ(s.GetInt("level", 4), 4);
        s.SetInt("level", 9);
        EXPECT_EQ(s.GetInt("level"), 9);
        EXPECT_FALSE(s.Save());
    }
    // Checked after the store is gone, so the save on closing is covered too: neither it nor the
    // failed Save touched the file.
    EXPECT_EQ(ReadAll(File()), junk);
}

// Files the store must refuse: it says so once, reads as not persistent,
// never writes, and leaves whatever is there byte for byte.
TEST_F(PrefsTest, UnusableFilesAreNotPersistentAndStayUntouched) {
    // An ASSERT in here leaves just the lambda, not the test. A failed setup is still recorded as
    // a failure.
    auto makeDb = [](const fs::path& p, const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    };
    struct Case {
        const char* name;
        // A function and not a ready path, so each file is created when its turn in the loop
        // comes.
        std::function<fs::path()> make;  // returns the path to open
        // Text that the store's last error must contain. Table names are listed alphabetically, so
        // "extra" comes before "prefs" although it was created second.
        const char* reason;
    };
    const Case cases[] = {
        {"the path is a directory",
         [&] {
             fs::create_directories(File("dir.db"));
             return File("dir.db");
         },
         "cannot open"},
        {"the parent is a file",
         [&] {
             std::ofstream(File("plain")) << "x";
             return File("plain") / "prefs.db";
         },
         "cannot open"},
        {"another program's database",
         [&] {
             makeDb(File("other.db"),
                    "CREATE TABLE accounts (id INTEGER, owner TEXT);"
                    "INSERT INTO accounts VALUES (1, 'ann');");
             return File("other.db");
         },
         "tables: accounts"},
        {"a prefs table of another shape",
         [&] {
             makeDb(File("shape.db"), "CREATE TABLE prefs (name TEXT, data BLOB);");
             return File("shape.db");
         },
         "tables: prefs"},
        {"ours beside a stranger's table",
         [&] {
             // A prefs table of the expected shape is not enough: one additional table makes the
             // store refuse the file.
             makeDb(File("mixed.db"),
                    "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER, value);"
                    "CREATE TABLE extra (x);");
             return File("mixed.db");
         },
         "tables: extra, prefs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = c.make();
        const std::string before = fs::is_regular_file(path) ? ReadAll(path) : "";
        // Files from earlier cases stay in the folder, so the count is taken afresh after each
        // make and compared with the count once the store has closed.
        const auto dirBefore = std::distance(fs::directory_iterator(dir_), {});
        engine::LogCapture log;
        {
            PrefsStore s(path, NoWait());
            EXPECT_FALSE(s.IsPersistent());
            EXPECT_NE(s.LastError().find(c.reason), std::string::npos) << s.LastError();
            s.SetInt("level", 5);
            EXPECT_EQ(s.GetInt("level"), 5);  // the run goes on in memory
            EXPECT_FALSE(s.Save());
        }
        // Opening, the failed Save and closing together log one error, not one each.
        EXPECT_EQ(log.Count(engine::LogType::Error), 1u);
        if (fs::is_regular_file(path)) {
            // Compared as a bool, so a mismatch does not print raw database bytes.
            EXPECT_TRUE(ReadAll(path) == before) << "the file was written";
        }
        // No journal or WAL file appeared beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), dirBefore);
    }
}

TEST_F(PrefsTest, EmptyFileIsAdoptedAsANewStore) {
    { std::ofstream(File(), std::ios::binary); }
    {
        PrefsStore s(File());
        // A file of zero length is a valid empty database to SQLite, unlike the text file above,
        // so the store may take it over.
        ASSERT_TRUE(s.IsPersistent()) << s.LastError();
        s.SetInt("level", 2);
    }
    PrefsStore s(File());
    EXPECT_EQ(s.GetInt("level"), 2);
}

TEST_F(PrefsTest, FileLockedAtOpenRunsWithDefaultsAndKeepsStoredValues) {
    {
        PrefsStore s(File());
        s.SetInt("level", 3);
    }
    {
        // Declared before the store, so it is destroyed after it: the store closes while the file
        // is still locked and its 99 has no way in.
        Locker lock(File(), /*exclusive=*/true);
        PrefsStore s(File(), NoWait());
        EXPECT_FALSE(s.IsPersistent());
        EXPECT_NE(s.LastError().find("locked"), std::string::npos) << s.LastError();
        // The stored 3 cannot be read, so the key falls back to the default of 0.
        EXPECT_EQ(s.GetInt("level"), 0);
        s.SetInt("level", 99);
    }
    PrefsStore s(File());
    EXPECT_EQ(s.GetInt("level"), 3);
}

TEST_F(PrefsTest, FailedSaveLeavesStoredValuesAndKeepsChangesPending) {
    // This store stays open through the whole test. Its save must fail under the lock and succeed
    // later with the same pending changes.
    PrefsStore s(File(), NoWait());
    s.SetInt("level", 1);
    s.SetString("name", "a");
    ASSERT_TRUE(s.Save());
    // One changed key and one deleted key are pending, to show that a failed save applies neither
    // of them.
    s.SetInt("level", 2);
    s.DeleteKey("name");
    {
        Locker lock(File(), /*exclusive=*/false);
        EXPECT_FALSE(s.Save());
        EXPECT_NE(s.LastError().find("locked"), std::string::npos) << s.LastError();
        EXPECT_TRUE(s.HasPendingChanges());
    }
    {
        PrefsStore reader(File());
        // A second store sees the last successful save, level 1 and name "a", although the first
        // already holds 2 and no name.
        EXPECT_EQ(reader.GetInt("level"), 1);
        EXPECT_EQ(reader.GetString("name"), "a");
        reader.Close();
    }
    // Once the lock is gone the pending changes go through.
    ASSERT_TRUE(s.Save());
    PrefsStore reader(File());
    EXPECT_EQ(reader.GetInt("level"), 2);
    EXPECT_FALSE(reader.HasKey("name"));
}

TEST_F(PrefsTest, StaticFrontUsesTheOpenedFile) {
    engine::Prefs::Open(File());
    engine::Prefs::SetString("first_play", "no");
    engine::Prefs::Close();                             // saves
    EXPECT_FALSE(engine::Prefs::HasKey("first_play"));  // memory store now
    engine::Prefs::Open(File());
    // The value has made the round trip through the file, since the store in use between Close and
    // this Open did not know the key.
    EXPECT_EQ(engine::Prefs::GetString("first_play"), "no");
    engine::Prefs::Close();
}

}  // namespace
