/*
 * Checks the on-disk asset cache against real files: how a URL becomes a file name, how data and
 * its JSON record are matched, listed, moved and deleted, and what the clean-up removes. The tests
 * lay files below the persistent folder and then call Cache and AssetsUtility with paths relative
 * to it. On lookup, a record's path without .meta, plus the extension it holds, gives the data
 * path. Several cases feed in paths with ".." to check that nothing outside the cache folders is
 * listed or deleted.
 */
#include <gtest/gtest.h>

#include "AssetsTestSupport.h"
#include "engine/core/Debug.h"
#include "runtime/core/Exceptions.h"
#include "sdk/core/Assets/AssetsConfig.h"
#include "sdk/core/Assets/Cache.h"

namespace {

using namespace assetstest;
using namespace std::chrono_literals;
using Quorvane::Assets::AssetMetadata;
using Quorvane::Assets::AssetsResource;
using Quorvane::Assets::AssetsResourceVariant;
using Quorvane::Assets::AssetsUtility;
using Quorvane::Assets::Cache;
using Quorvane::Assets::Config::AssetsConfigNode;

class AssetCacheTest : public FolderTest {
protected:
    // A data file with its record, both below the persistent folder.
    void Put(const std::string& data, const std::string& record, std::string_view json) {
        WriteFile(persistent / data, "data");
        WriteFile(persistent / record, json);
    }
    bool Exists(const std::string& rel) { return fs::exists(persistent / rel); }
};

// A name is Temp/, the last URL segment without query and final extension, an underscore, and the
// hash without its sign. So banner_01.png with hash -1656881022 gives banner_01_1656881022, and
// a.b.c.mp4?x=1 keeps a.b.c. Cached files are found again by this name, so a changed hash would
// leave earlier downloads unfound.
TEST_F(AssetCacheTest, TemporaryNamesFollowTheUrlHash) {
    struct Case {
        const char* url;
        // Zero marks a row whose hash is not pinned; base is then only the beginning of the
        // expected name.
        int32_t hash;
        const char* base;
    } cases[] = {
        {"", 371857150, "Temp/_371857150"},
        {"https://cdn.example/banner_01.png", -1656881022, "Temp/banner_01_1656881022"},
        {"http://h/creatives/video", 1118996603, "Temp/video_1118996603"},
        {"http://h/a.b.c.mp4?x=1", 24053101, "Temp/a.b.c_24053101"},
        // The smallest 32-bit value has no positive twin and keeps its sign.
        {"http://h/ma\xe8\x8d\xbd\xe6\x96\xb0", INT32_MIN,
         "Temp/ma\xe8\x8d\xbd\xe6\x96\xb0_-2147483648"},
        // Separators, even encoded ones, never reach the file name.
        {"http://h/x/..%2F..%2Fetc%5cpasswd.png", 0, "Temp/.._.._etc_passwd_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        if (c.hash != 0) {
            EXPECT_EQ(AssetsUtility::GetUrlHash(c.url), c.hash);
            EXPECT_EQ(AssetsUtility::GetTemporaryBaseName(c.url), c.base);
        } else {
            // rfind with position 0 can match only at the start, so 0 means the name begins with
            // c.base. Index 5 is the first character after "Temp/", so the second check looks for
            // a separator inside the name itself.
            std::string base = AssetsUtility::GetTemporaryBaseName(c.url);
            EXPECT_EQ(base.rfind(c.base, 0), 0u) << base;
            EXPECT_EQ(base.find('/', 5), std::string::npos);
        }
    }
    EXPECT_EQ(AssetsUtility::CombineUri("http://s/base//", "//a/b.png"), "http://s/base/a/b.png");
    EXPECT_EQ(AssetsUtility::GetFilePathInCache("/\\fonts"), "AssetBundles/fonts");
}

TEST_F(AssetCacheTest, RecordsAreWrittenExactlyAndOnlyForExistingFiles) {
    WriteFile(persistent / "Temp/a_1.png", "png");
    Cache::CreateFileMeta("Temp/a_1.png", 3, std::string("image/png"), ".png");
    EXPECT_EQ(ReadFile(persistent / "Temp/a_1.png.meta"),
              R"({"fileVersion":3,"mimeType":"image/png","fileExtension":".png"})");
    WriteFile(persistent / "Temp/b_2", "x");
    Cache::CreateFileMeta("Temp/b_2", 1, std::nullopt, "");
    EXPECT_EQ(ReadFile(persistent / "Temp/b_2.meta"),
              R"({"fileVersion":1,"mimeType":null,"fileExtension":""})");
    try {
        Cache::CreateFileMeta("Temp/none", 1, std::nullopt, "");
        FAIL() << "no error";
    } catch (const rt::InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "Meta file cannot be created for non existing file: \"Temp/none\".");
    }
}

TEST_F(AssetCacheTest, CachedUrlVersions) {
    const std::string url = "https://cdn.example/banner_01.png";
    std::string base = AssetsUtility::GetTemporaryBaseName(url);
    // Starts as true so that the false below must come from the lookup, which sets the flag even
    // when it finds nothing.
    bool upToDate = true;
    EXPECT_FALSE(Cache::GetCachedFilePathForUrl(url, 1, upToDate));
    EXPECT_FALSE(upToDate);

    // The record is base.meta, not base.png.meta: the URL gives only the base, and the record then
    // supplies the extension that completes the data path.
    Put(base + ".png", base + ".meta",
        R"({"fileVersion":3,"mimeType":"image/png","fileExtension":".png"})");
    engine::LogCapture log;
    auto path = Cache::GetCachedFilePathForUrl(url, 2, upToDate);
    EXPECT_EQ(path.value_or(""), base + ".png");
    EXPECT_TRUE(upToDate);
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "version is higher than required"));

    WriteFile(persistent / (base + ".meta"),
              R"({"fileVersion":1,"mimeType":"image/png","fileExtension":".png"})");
    // Version 1 is below the required 2, yet the path still comes back; only the flag tells the
    // caller that the copy is old.
    path = Cache::GetCachedFilePathForUrl(url, 2, upToDate);
    EXPECT_EQ(path.value_or(""), base + ".png");
    EXPECT_FALSE(upToDate);

    // A record without its data is no cached file.
    fs::remove(persistent / (base + ".png"));
    EXPECT_FALSE(Cache::GetCachedFilePathForUrl(url, 1, upToDate));

    Put("AssetBundles/fonts", "AssetBundles/fonts.meta",
        R"({"fileVersion":2,"mimeType":null,"fileExtension":""})");
    EXPECT_TRUE(Cache::IsCachedVersionUpToDate("AssetBundles/fonts", 2));
    EXPECT_FALSE(Cache::IsCachedVersionUpToDate("AssetBundles/fonts", 3));
    WriteFile(persistent / "AssetBundles/bare", "x");
    log.Clear();
    EXPECT_FALSE(Cache::IsCachedVersionUpToDate("AssetBundles/bare", 1));
    EXPECT_TRUE(log.Contains("Checking version of file AssetBundles/bare, but it does not exist!"));
}

TEST_F(AssetCacheTest, DeleteTakesOnlyTheFilesOwnRecord) {
    Put("Temp/banner_01_123.png", "Temp/banner_01_123.meta",
        R"({"fileVersion":1,"mimeType":"image/png","fileExtension":".png"})");
    // banner_01_123.meta plus its .png names this very file, so the record goes along. With false,
    // the emptied Temp folder stays.
    Cache::DeleteFile("Temp/banner_01_123.png", false);
    EXPECT_FALSE(Exists("Temp/banner_01_123.png"));
    EXPECT_FALSE(Exists("Temp/banner_01_123.meta"));
    EXPECT_TRUE(Exists("Temp"));

    // "hd.v2" has no record of its own; "hd"'s record stays with "hd".
    Put("AssetBundles/tex/hd", "AssetBundles/tex/hd.meta",
        R"({"fileVersion":1,"mimeType":null,"fileExtension":""})");
    WriteFile(persistent / "AssetBundles/tex/hd.v2", "x");
    Cache::DeleteFile("AssetBundles/tex/hd.v2", true);
    EXPECT_FALSE(Exists("AssetBundles/tex/hd.v2"));
    EXPECT_TRUE(Exists("AssetBundles/tex/hd.meta"));

    // With true, folders left empty are removed as well: tex first, then AssetBundles, which held
    // nothing else.
    Cache::DeleteFile("AssetBundles/tex/hd", true);
    EXPECT_FALSE(Exists("AssetBundles/tex"));
    EXPECT_FALSE(Exists("AssetBundles"));
    EXPECT_TRUE(fs::exists(persistent));

    // Nothing outside the two cache folders is ever deleted.
    WriteFile(persistent / "prefs.db", "keep");
    WriteFile(root / "outside", "keep");
    // The second path begins with a cache folder but resolves to prefs.db, and the third climbs
    // past the persistent folder, so a look at the first folder name would not be enough. The
    // calls must do nothing rather than throw.
    for (const char* p :
         {"prefs.db", "AssetBundles/../prefs.db", "Temp/../../outside", "/etc/hosts"})
        Cache::DeleteFile(p, true);
    EXPECT_TRUE(Exists("prefs.db"));
    EXPECT_TRUE(fs::exists(root / "outside"));
}

TEST_F(AssetCacheTest, MoveKeepsDataAndRecordTogether) {
    Put("AssetBundles/old/tex.png", "AssetBundles/old/tex.png.meta",
        R"({"fileVersion":2,"mimeType":null,"fileExtension":""})");
    // A stray record at the target must not end up claiming other data.
    WriteFile(persistent / "AssetBundles/tex/hd.meta",
              R"({"fileVersion":9,"mimeType":null,"fileExtension":""})");
    Cache::MoveFile("AssetBundles/old/tex.png", "AssetBundles/tex/hd");
    EXPECT_FALSE(Exists("AssetBundles/old/tex.png"));
    EXPECT_TRUE(Cache::IsCachedVersionUpToDate("AssetBundles/tex/hd", 2));
    // The stray record said 9, which would satisfy 3. A false here shows that the moved version 2
    // has replaced it.
    EXPECT_FALSE(Cache::IsCachedVersionUpToDate("AssetBundles/tex/hd", 3));

    // An occupied target refuses the move before anything moves.
    Put("AssetBundles/a", "AssetBundles/a.meta",
        R"({"fileVersion":1,"mimeType":null,"fileExtension":""})");
    // The target is the file moved above. Had the record moved before the refusal, version 1 would
    // now describe hd's data, so the records are checked as well as the files.
    EXPECT_THROW(Cache::MoveFile("AssetBundles/a", "AssetBundles/tex/hd"), rt::IOException);
    EXPECT_TRUE(Exists("AssetBundles/a"));
    EXPECT_TRUE(Exists("AssetBundles/a.meta"));
    EXPECT_EQ(ReadFile(persistent / "AssetBundles/tex/hd.meta"),
              R"({"fileVersion":2,"mimeType":null,"fileExtension":""})");
}

TEST_F(AssetCacheTest, ListingTrustsOnlyWellFormedRecords) {
    Put("AssetBundles/fonts", "AssetBundles/fonts.meta",
        R"({"fileVersion":1,"mimeType":null,"fileExtension":""})");
    // The folder name contains .meta too, so the suffix may be cut only at the end: cutting the
    // first match in x.metadata/v.meta would give xdata/v.meta.
    Put("AssetBundles/x.metadata/v", "AssetBundles/x.metadata/v.meta",
        R"({"fileVersion":1,"mimeType":null,"fileExtension":""})");
    Put("Temp/a_1.png", "Temp/a_1.meta",
        R"({"fileVersion":1,"mimeType":"image/png","fileExtension":".png"})");
    WriteFile(persistent / "Temp/empty.meta", "");
    WriteFile(persistent / "Temp/broken.meta", "{not json");
    WriteFile(persistent / "Temp/evil.meta",
              R"({"fileVersion":1,"mimeType":null,"fileExtension":"/../../../victim"})");
    WriteFile(persistent / "AssetBundles/nometa", "x");
    EXPECT_EQ(Cache::GetFilesInDirectory("AssetBundles"),
              (std::vector<std::string>{"AssetBundles/fonts", "AssetBundles/x.metadata/v"}));
    EXPECT_EQ(Cache::GetFilesInDirectory("Temp"), (std::vector<std::string>{"Temp/a_1.png"}));
    EXPECT_TRUE(Cache::GetFilesInDirectory("Nothing").empty());
}

// Two rules meet in the clean-up: below AssetBundles a file stays if the configuration names it,
// below Temp it stays if it is recent enough.
TEST_F(AssetCacheTest, ClearCacheKeepsConfiguredAndRecentFiles) {
    AssetsConfigNode node;
    AssetsResource fonts;
    fonts.identifier = "fonts";
    AssetsResource tex;
    tex.identifier = "tex";
    tex.variants.resize(2);
    tex.variants[0].identifier = "hd";
    tex.variants[1].identifier = "sd";
    // GetVariantCachePath throws for this identifier; the clean-up has to get past such an entry
    // and still handle the others.
    AssetsResource hostile;
    hostile.identifier = "..";
    node.resources = {fonts, tex, hostile};

    const char* record = R"({"fileVersion":1,"mimeType":null,"fileExtension":""})";
    Put("AssetBundles/fonts", "AssetBundles/fonts.meta", record);
    Put("AssetBundles/old", "AssetBundles/old.meta", record);
    Put("AssetBundles/tex/hd", "AssetBundles/tex/hd.meta", record);
    // ld is cached but is no variant of tex, so it goes while hd beside it stays.
    Put("AssetBundles/tex/ld", "AssetBundles/tex/ld.meta", record);
    Put("Temp/stale_1.png", "Temp/stale_1.meta",
        R"({"fileVersion":1,"mimeType":"image/png","fileExtension":".png"})");
    Put("Temp/fresh_2", "Temp/fresh_2.meta", record);
    WriteFile(root / "victim", "keep");
    WriteFile(persistent / "Temp/evil.meta",
              R"({"fileVersion":1,"mimeType":null,"fileExtension":"/../../../victim"})");
    // The age limit lies between 6 and 8 days. Only the data file of stale_1 is aged, and its
    // newer record has to go with it.
    Age(persistent / "Temp/stale_1.png", 8 * 24h);
    Age(persistent / "Temp/fresh_2", 6 * 24h);
    // Old enough to be removed, this record would name persistent/Temp/evil/../../../victim, which
    // lies outside the persistent folder, if its extension were believed.
    Age(persistent / "Temp/evil.meta", 30 * 24h);

    engine::LogCapture log;
    Cache::ClearCache(node);
    EXPECT_TRUE(Exists("AssetBundles/fonts"));
    EXPECT_TRUE(Exists("AssetBundles/fonts.meta"));
    EXPECT_FALSE(Exists("AssetBundles/old"));
    EXPECT_FALSE(Exists("AssetBundles/old.meta"));
    EXPECT_TRUE(Exists("AssetBundles/tex/hd"));
    EXPECT_FALSE(Exists("AssetBundles/tex/ld"));
    EXPECT_TRUE(log.Contains("Removed undefined assets resource from the cache: AssetBundles/old"));
    EXPECT_FALSE(Exists("Temp/stale_1.png"));
    EXPECT_FALSE(Exists("Temp/stale_1.meta"));
    EXPECT_TRUE(
        log.Contains("Removed unused assets temporary file from the cache: Temp/stale_1.png"));
    EXPECT_TRUE(Exists("Temp/fresh_2"));
    EXPECT_TRUE(Exists("Temp"));
    EXPECT_TRUE(fs::exists(root / "victim"));
}

TEST_F(AssetCacheTest, ReadingKeepsATemporaryFileAlive) {
    Put("Temp/used_1", "Temp/used_1.meta",
        R"({"fileVersion":1,"mimeType":null,"fileExtension":""})");
    Age(persistent / "Temp/used_1", 8 * 24h);
    // Eight days got stale_1 removed in the test above, so only this call, made after the ageing,
    // can save the file.
    Cache::TouchFile("Temp/used_1");
    AssetsConfigNode node;
    Cache::ClearCache(node);
    EXPECT_TRUE(Exists("Temp/used_1"));
}

TEST_F(AssetCacheTest, IdentifiersMustBePlainNames) {
    AssetsResource r;
    AssetsResourceVariant v;
    for (const char* bad : {"..", "a/b", "", "a\\b"}) {
        r.identifier = bad;
        EXPECT_THROW(AssetsUtility::GetVariantCachePath(r, v), rt::ArgumentException) << bad;
    }
    r.identifier = "tex";
    v.identifier = "../../x";
    // The resource name is valid by now, so this error must come from the variant's identifier:
    // both parts of the path are checked.
    EXPECT_THROW(AssetsUtility::GetVariantCachePath(r, v), rt::ArgumentException);
    v.identifier = "hd";
    EXPECT_EQ(AssetsUtility::GetVariantCachePath(r, v), "AssetBundles/tex/hd");
    v.serverRelativePath = "/bundles/tex_hd";
    EXPECT_EQ(AssetsUtility::GetLegacyCachePath(v), "AssetBundles/bundles/tex_hd");
    v.serverRelativePath = "../prefs.db";
    EXPECT_EQ(AssetsUtility::GetLegacyCachePath(v), "");
}

}  // namespace
