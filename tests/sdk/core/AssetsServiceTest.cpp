/*
 * Runs the assets service against a loopback HTTP server and real folders, from the configuration
 * to the finished request. A test shapes the shared node and the server's routes, calls Start, and
 * then works through the interface pointer. Downloads are waited for by pumping, whereas a file
 * download answered from the cache, a refusal or a cancellation is reported within the call, so
 * those checks do without a wait. The hit counters tell whether the server was asked. Request
 * codes are not HTTP statuses: zero is success, and 200 is a file that arrived but could not be
 * loaded.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "AssetsTestSupport.h"
#include "LoopbackServer.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/core/Debug.h"
#include "runtime/core/Exceptions.h"
#include "sdk/core/Assets/AssetsService.h"
#include "sdk/core/Assets/Cache.h"

namespace {

using namespace assetstest;
using namespace std::chrono_literals;
using namespace Quorvane::Assets;
using Quorvane::Assets::Config::AssetsConfigNode;

// A null id leaves the identifier unset, as for a resource's default variant; its cache path then
// has no variant level, such as AssetBundles/logo.
AssetsResourceVariant Variant(const char* id, const char* serverPath, uint32_t version = 1) {
    AssetsResourceVariant v;
    if (id) v.identifier = id;
    v.serverRelativePath = serverPath;
    v.requiredVersion = version;
    return v;
}

// Sets up two resources: logo has only an unnamed default variant, while tex has hd at version 2
// and sd at version 1. logo and sd share /img.png and therefore one hit counter; /hd.png has no
// route until a test adds one.
class AssetsServiceTest : public FolderTest {
protected:
    void SetUp() override {
        FolderTest::SetUp();
        png = Png(0x336699, root / "scratch/a.png");
        Serve("/img.png", png, "image/png");
        node = std::make_shared<AssetsConfigNode>();
        node->serverConfig.url = server.Url("/");
        AssetsResource logo;
        logo.identifier = "logo";
        logo.defaultVariant = Variant(nullptr, "/img.png");
        AssetsResource tex;
        tex.identifier = "tex";
        tex.variants = {Variant("hd", "hd.png", 2), Variant("sd", "/img.png")};
        node->resources = {logo, tex};
    }
    void TearDown() override {
        if (service && service->IsInitialized()) service->Deinitialize();
        // Members are destroyed in reverse order, so hits would go before server. Stopping here
        // ends the handlers while the map they count in still exists.
        server.Stop();
        // Loaded bundles belong to the process, not to the fixture; one left behind could make a
        // later load of the same bundle fail.
        engine::AssetBundle::UnloadAllAssetBundles();
        FolderTest::TearDown();
    }
    // Builds a fresh service on the kept node and folders, so a second call stands for the next
    // launch. The configuration is handed over before Initialize, since the launch clean-up needs
    // it to know which files to keep.
    void Start() {
        service = std::make_shared<AssetsService>();
        service->UseConfigNode(node);
        service->Initialize();
        assets = service;
    }
    // Answers GET path with the body and counts the hits.
    void Serve(const std::string& path, std::string body, std::string type) {
        hits[path];  // made before the server's threads count it
        server.Get(path, [this, path, body, type](const httplib::Request&, httplib::Response& res) {
            // at() does not insert, so handler threads leave the map's structure alone, and the
            // atomic covers counts made at the same time.
            ++hits.at(path);
            res.set_content(body, type);
        });
    }
    // A timeout is recorded as a failure but the request is still returned, so callers check its
    // outcome themselves.
    template <class R>
    std::shared_ptr<R> Wait(std::shared_ptr<R> r) {
        EXPECT_TRUE(PumpUntil([&] { return r->IsDone(); }));
        return r;
    }

    wktest::LoopbackServer server;
    std::map<std::string, std::atomic<int>> hits;
    std::string png;
    std::shared_ptr<AssetsConfigNode> node;
    std::shared_ptr<AssetsService> service;
    std::shared_ptr<IAssetsService> assets;  // callers see the contract's defaults
};

TEST_F(AssetsServiceTest, TemporaryFileIsDownloadedOnceThenServedFromTheCache) {
    Start();
    const std::string url = server.Url("/img.png");
    std::vector<float> progress;
    std::shared_ptr<IAssetFileDownloadRequest> done;
    assets->DownloadTemporaryResource(
        url, 1, [&](float p) { progress.push_back(p); },
        [&](const std::shared_ptr<IAssetFileDownloadRequest>& r) { done = r; },
        [&](const std::shared_ptr<IAssetFileDownloadRequest>&) { ADD_FAILURE() << "failed"; });
    ASSERT_TRUE(PumpUntil([&] { return done != nullptr; }));
    std::string base = AssetsUtility::GetTemporaryBaseName(url);
    // This path is relative to the persistent folder; DestinationPath, used below, is absolute.
    EXPECT_EQ(done->DownloadedFileLocation(), base + ".png");
    EXPECT_EQ(ReadFile(persistent / (base + ".png")), png);
    EXPECT_EQ(ReadFile(persistent / (base + ".meta")),
              R"({"fileVersion":1,"mimeType":"image/png","fileExtension":".png"})");
    // The extension comes from the response's type, so the name is complete only once the server
    // has answered; nothing may stay behind under the bare name.
    EXPECT_FALSE(fs::exists(persistent / base));

    std::shared_ptr<IAssetFileDownloadRequest> again;
    float last = 0;
    assets->DownloadTemporaryResource(
        url, 1, [&](float p) { last = p; },
        [&](const std::shared_ptr<IAssetFileDownloadRequest>& r) { again = r; }, {});
    ASSERT_NE(again, nullptr);  // at once, no waiting
    EXPECT_FLOAT_EQ(last, 1.0f);
    EXPECT_TRUE(again->IsSuccessful());
    EXPECT_EQ(again->DestinationPath(), (persistent / (base + ".png")).string());
    EXPECT_EQ(hits["/img.png"].load(), 1);
    EXPECT_EQ(assets->GetCachedTemporaryResourcePath(url).value_or(""),
              (persistent / (base + ".png")).string());

    // An empty URL fails at once without a request object.
    bool failedEmpty = false;
    assets->DownloadTemporaryResource(
        "", 1, {}, {},
        [&](const std::shared_ptr<IAssetFileDownloadRequest>& r) { failedEmpty = r == nullptr; });
    EXPECT_TRUE(failedEmpty);
}

// The Content-Type text is compared whole: a charset suffix or other letter case makes it an
// unknown type, which adds no extension, while image/jpg and image/jpeg share .jpg. The record
// keeps the text as the server sent it.
TEST_F(AssetsServiceTest, ContentTypeNamesTheExtensionByExactText) {
    struct Case {
        const char* type;
        const char* extension;
    } cases[] = {{"video/mp4", ".mp4"},        {"text/html", ".html"},
                 {"image/gif", ".gif"},        {"image/jpg", ".jpg"},
                 {"image/jpeg", ".jpg"},       {"application/octet-stream", ""},
                 {"image/png; charset=x", ""}, {"IMAGE/PNG", ""}};
    int i = 0;
    for (const auto& c : cases) {
        // Each row has its own path, since the cached name depends on the URL and a shared one
        // would be answered from the cache after the first row.
        std::string path = "/t" + std::to_string(i++);
        Serve(path, "body", c.type);
    }
    Start();
    i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        std::string url = server.Url("/t" + std::to_string(i++));
        std::shared_ptr<IAssetFileDownloadRequest> done;
        assets->DownloadTemporaryResource(
            url, 1, {}, [&](const std::shared_ptr<IAssetFileDownloadRequest>& r) { done = r; }, {});
        ASSERT_TRUE(PumpUntil([&] { return done != nullptr; }));
        std::string base = AssetsUtility::GetTemporaryBaseName(url);
        EXPECT_EQ(done->DownloadedFileLocation(), base + c.extension);
        EXPECT_EQ(ReadFile(persistent / (base + c.extension)), "body");
        auto record = Cache::LoadFileMeta(base + ".meta");
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->mimeType.value_or(""), c.type);
        EXPECT_EQ(record->Extension(), c.extension);
    }
}

TEST_F(AssetsServiceTest, AnOutdatedTemporaryFileIsReplacedNotStackedUp) {
    Start();
    const std::string url = server.Url("/img.png");
    std::string base = AssetsUtility::GetTemporaryBaseName(url);
    WriteFile(persistent / (base + ".png"), "old bytes");
    WriteFile(persistent / (base + ".meta"),
              R"({"fileVersion":1,"mimeType":"image/png","fileExtension":".png"})");
    auto texture = Wait(assets->LoadTemporaryTexture(url, 2));
    ASSERT_TRUE(texture->IsSuccessful()) << texture->Error();
    EXPECT_EQ(texture->LoadedTexture()->PixelAt(0, 0), 0x336699FFu);
    EXPECT_EQ(ReadFile(persistent / (base + ".png")), png);
    // This name would appear if the new extension were added to the old file's path instead of to
    // the base.
    EXPECT_FALSE(fs::exists(persistent / (base + ".png.png")));
    EXPECT_EQ(Cache::LoadFileMeta(base + ".meta")->fileVersion, 2u);
    EXPECT_TRUE(assets->IsTemporaryResourceUpToDate(url, 2));

    // A tampered record is no cached copy: the file is fetched again.
    WriteFile(persistent / (base + ".meta"),
              R"({"fileVersion":9,"mimeType":"image/png","fileExtension":"/../../../../x"})");
    // Version 9 would satisfy 1, so the false comes from the extension, which holds a path instead
    // of a suffix.
    EXPECT_FALSE(assets->IsTemporaryResourceUpToDate(url, 1));
    auto refetched = Wait(assets->LoadTemporaryTexture(url, 1));
    EXPECT_TRUE(refetched->IsSuccessful());
    EXPECT_EQ(hits["/img.png"].load(), 2);
}

TEST_F(AssetsServiceTest, FindingResourcesAndVariants) {
    Start();
    // Compares only as many characters as the expected text has, so a beginning such as "The
    // identifier" is enough. The errors come out of the call itself, not through a request.
    auto expectThrow = [](auto f, const std::string& text) {
        try {
            f();
            ADD_FAILURE() << "no error: " << text;
        } catch (const rt::ArgumentException& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, text.size()), text);
        }
    };
    expectThrow([&] { assets->LoadTexture("nope"); },
                "Could not find resource named \"nope\" in Assets config.");
    expectThrow([&] { assets->IsResourceUpToDate("tex"); },
                "Resource with identifier \"tex\" contains at least one variant. None from "
                "default variants were found. Use GetVariant with variantName instead.");
    expectThrow([&] { assets->LoadTexture("tex", "xl"); },
                "Variant with identifier \"xl\" does not exist in \"tex\" resource.");
    // A fallback for calls that name no variant: tex now resolves to sd. logo has an unnamed
    // default variant of its own and keeps the path without a variant level. The paths are
    // returned although nothing is cached yet.
    assets->AddDefaultVariant("sd");
    EXPECT_EQ(assets->GetCachedResourcePath("tex"), (persistent / "AssetBundles/tex/sd").string());
    EXPECT_EQ(assets->GetCachedResourcePath("logo"), (persistent / "AssetBundles/logo").string());

    // The service holds the same node, so a change made after Start shows in the next call.
    node->serverConfig.url = "";
    expectThrow([&] { assets->LoadTexture("logo"); }, "Server url cannot be empty.");
    node->resources[0].identifier = "../escape";
    expectThrow([&] { assets->LoadTexture("../escape"); }, "The identifier");
}

TEST_F(AssetsServiceTest, ConfiguredTextureSurvivesTheNextLaunch) {
    Start();
    std::vector<float> seen;
    int ended = 0;
    auto first = Wait(assets->LoadTexture(
        "tex", "sd", [&](const std::shared_ptr<ITextureRequest>&) { ++ended; },
        [&](const std::shared_ptr<ITextureRequest>& r) { seen.push_back(r->Progress()); }));
    ASSERT_TRUE(first->IsSuccessful()) << first->Error();
    EXPECT_EQ(first->StatusCode(), 0);
    EXPECT_EQ(ended, 1);
    EXPECT_FLOAT_EQ(seen.back(), 1.0f);
    EXPECT_EQ(first->LoadedTexture()->PixelAt(0, 0), 0x336699FFu);
    // Stored under its cache path, without the extension its type names.
    EXPECT_TRUE(fs::exists(persistent / "AssetBundles/tex/sd"));
    EXPECT_TRUE(assets->IsResourceUpToDate("tex", "sd"));

    // The next launch's clean-up keeps it, and loading needs no traffic.
    assets->Deinitialize();
    Start();
    auto second = Wait(assets->LoadTexture("tex", "sd"));
    EXPECT_TRUE(second->IsSuccessful());
    EXPECT_EQ(hits["/img.png"].load(), 1);
}

TEST_F(AssetsServiceTest, DownloadFailuresReachTheRequest) {
    server.Get("/hd.png",
               [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    Serve("/notimage", "GIF89a....", "image/gif");
    node->resources[1].variants.push_back(Variant("gif", "notimage"));
    Start();
    auto missing = Wait(assets->LoadTexture("tex", "hd"));
    EXPECT_FALSE(missing->IsSuccessful());
    // 400 is the request's own code; the HTTP status 404 survives only in the text.
    EXPECT_EQ(missing->StatusCode(), 400);
    EXPECT_EQ(missing->Error(), "The remote server returned an error: (404) Not Found.");
    EXPECT_FALSE(assets->IsDownloadingResource("tex", "hd"));
    EXPECT_FALSE(fs::exists(persistent / "AssetBundles/tex/hd"));

    auto gif = Wait(assets->LoadTexture("tex", "gif"));
    // Here 200 reports a failure: the download went through, but the body is no jpg or png.
    EXPECT_EQ(gif->StatusCode(), 200);
    EXPECT_EQ(gif->Error(),
              "Requested texture cannot be loaded. Make sure it is encoded as jpg or png.");
}

TEST_F(AssetsServiceTest, OneDownloadPerVariantAndCancelEndsItOnce) {
    server.Stall("/hd.png", "xxxx", 100000);
    Start();
    int finished = 0;
    auto first = assets->LoadTexture("tex", "hd",
                                     [&](const std::shared_ptr<ITextureRequest>&) { ++finished; });
    EXPECT_EQ(first->State(), AssetRequestState::Downloading);
    EXPECT_TRUE(assets->IsDownloadingResource("tex", "hd"));
    EXPECT_EQ(assets->GetCurrentDownloadRequest("tex", "hd"), first);

    auto second = assets->LoadTexture("tex", "hd");
    EXPECT_TRUE(second->IsDone());
    EXPECT_EQ(second->StatusCode(), 402);
    EXPECT_EQ(second->Error(),
              "Another request is already downloading the resource variant. Check if any request "
              "is downloading the variant before starting the download. ");

    std::shared_ptr<IAssetFileDownloadRequest> refused;
    assets->DownloadResource(
        "tex", "hd", {}, {},
        [&](const std::shared_ptr<IAssetFileDownloadRequest>& r) { refused = r; });
    ASSERT_NE(refused, nullptr);
    EXPECT_FALSE(refused->IsSuccessful());
    EXPECT_EQ(refused->StatusCode(), 402);  // never the success code for a refusal

    // Cancelling ends the request and runs its callback within the call, but the service may still
    // list the variant as downloading until the transfer itself has ended, hence the pumping
    // below.
    assets->CancelDownload("tex", "hd");
    EXPECT_TRUE(first->IsDone());
    EXPECT_EQ(first->StatusCode(), 499);
    EXPECT_EQ(first->Error(), "Client closed the request.");
    EXPECT_EQ(finished, 1);
    // The transfer's own failure arrives later and changes nothing.
    ASSERT_TRUE(PumpUntil([&] { return !assets->IsDownloadingResource("tex", "hd"); }));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(first->StatusCode(), 499);
    engine::LogCapture log;
    assets->CancelDownload("tex", "hd");
    EXPECT_TRUE(log.Contains(
        "There is no asset download request being active for the resource: tex with variant hd."));
}

TEST_F(AssetsServiceTest, StreamingAssetsAndLegacyCopiesAvoidTheServer) {
    WriteFile(root / "app/StreamingAssets/ship/logo.png", png);
    // The shipped version 2 exceeds the required 1: it is used, with a warning.
    node->resources[0].defaultVariant.streamingAssetsPath = "ship/logo.png";
    node->resources[0].defaultVariant.versionInStreamingAssets = 2;
    // The legacy place of tex/hd is its server path below the cache folder.
    WriteFile(persistent / "AssetBundles/hd.png", png);
    WriteFile(persistent / "AssetBundles/hd.png.meta",
              R"({"fileVersion":2,"mimeType":null,"fileExtension":""})");
    // Starts with the legacy copy already in place, so the launch clean-up must spare it although
    // its path is not the one tex/hd has now.
    Start();
    engine::LogCapture log;
    auto shipped = Wait(assets->LoadTexture("logo"));
    EXPECT_TRUE(shipped->IsSuccessful()) << shipped->Error();
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "version in streaming assets is higher"));
    EXPECT_TRUE(assets->IsResourceUpToDate("logo"));

    auto moved = Wait(assets->LoadTexture("tex", "hd"));
    EXPECT_TRUE(moved->IsSuccessful()) << moved->Error();
    EXPECT_TRUE(log.Contains("Moving resource \"tex\" variant \"hd\" to the new path..."));
    EXPECT_TRUE(fs::exists(persistent / "AssetBundles/tex/hd"));
    EXPECT_TRUE(fs::exists(persistent / "AssetBundles/tex/hd.meta"));
    EXPECT_FALSE(fs::exists(persistent / "AssetBundles/hd.png"));
    // This counter covers only logo. /hd.png has no route here, so a request for it would already
    // have failed the load above.
    EXPECT_EQ(hits["/img.png"].load(), 0);
}

TEST_F(AssetsServiceTest, DownloadResourceReportsAfterTheRecordIsWritten) {
    Start();
    bool upToDateInCallback = false;
    std::shared_ptr<IAssetFileDownloadRequest> done;
    assets->DownloadResource("logo", std::nullopt, {},
                             [&](const std::shared_ptr<IAssetFileDownloadRequest>& r) {
                                 // Asking inside the callback fixes the order: the record must be
                                 // on disk before success is reported, or a caller checking here
                                 // would see the old state.
                                 upToDateInCallback = assets->IsResourceUpToDate("logo");
                                 done = r;
                             });
    auto current = assets->GetCurrentDownloadRequest("logo");
    ASSERT_NE(current, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return done != nullptr; }));
    EXPECT_TRUE(upToDateInCallback);
    EXPECT_TRUE(current->IsSuccessful());
    EXPECT_EQ(assets->GetCurrentDownloadRequest("logo"), nullptr);

    std::shared_ptr<IAssetFileDownloadRequest> cached;
    assets->DownloadResource(
        "logo", std::nullopt, {},
        [&](const std::shared_ptr<IAssetFileDownloadRequest>& r) { cached = r; });
    ASSERT_NE(cached, nullptr);
    EXPECT_TRUE(cached->IsSuccessful());
    assets->DeleteCachedResource("logo");
    // logo was the only entry, so deleting it empties AssetBundles and the folder goes with it.
    EXPECT_FALSE(fs::exists(persistent / "AssetBundles"));
    EXPECT_EQ(hits["/img.png"].load(), 1);
}

TEST_F(AssetsServiceTest, BundlesLoadFromServerAndMemory) {
    std::string zip = Zip({{"scenes/a.yaml", "name: A\nobjects: []\n"}}, root / "scratch/b.zip");
    Serve("/ui.zip", zip, "application/zip");
    AssetsResource ui;
    ui.identifier = "ui";
    ui.defaultVariant = Variant(nullptr, "ui.zip");
    ui.defaultVariant.resourceName = "ui";
    node->resources.push_back(ui);
    Start();
    // Progress rises through the download, then again through the load.
    std::vector<std::pair<AssetRequestState, float>> progress;
    auto request = Wait(
        assets->LoadBundle("ui", std::nullopt, {}, [&](const std::shared_ptr<IBundleRequest>& r) {
            progress.emplace_back(r->State(), r->Progress());
        }));
    ASSERT_TRUE(request->IsSuccessful()) << request->Error();
    ASSERT_NE(request->Bundle(), nullptr);
    EXPECT_EQ(request->Bundle()->Name(), "ui");
    EXPECT_TRUE(request->Bundle()->Contains("scenes/a.yaml"));
    // Pairs compare by state first and by progress only within one state. Progress may thus fall
    // from 1 back to 0 between download and load, provided the later state has the higher enum
    // value; a drop inside one state fails the check.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    // Loaded already: the same bundle from memory, no download.
    auto again = assets->LoadBundle("ui");
    EXPECT_TRUE(again->IsDone());
    EXPECT_EQ(again->Bundle(), request->Bundle());
    EXPECT_EQ(hits["/ui.zip"].load(), 1);

    // A temporary bundle by URL; loading it twice fails the second time.
    auto temp = Wait(assets->LoadTemporaryBundle(server.Url("/ui.zip"), 1));
    ASSERT_TRUE(temp->IsSuccessful()) << temp->Error();
    // The file is cached by now, so this goes on to loading, where the bundle that is still loaded
    // stands in the way. LoadBundle hands back the loaded one in that case; a temporary load
    // reports code 200 as a failure.
    auto twice = Wait(assets->LoadTemporaryBundle(server.Url("/ui.zip"), 1));
    EXPECT_EQ(twice->StatusCode(), 200);
    EXPECT_EQ(twice->Error(),
              "Requested asset bundle cannot be loaded. Make sure it has not been loaded already.");
}

TEST_F(AssetsServiceTest, ABundleStillLoadingWhenTheServiceStopsFailsAndIsLetGo) {
    // The load has to be unfinished when Deinitialize follows at once; this entry is 4 << 20 =
    // 4,194,304 characters long.
    std::string zip = Zip({{"big.txt", std::string(4 << 20, 'z')}}, root / "scratch/big.zip");
    // Data and record are in place at version 1, the version Variant asks for by default, so the
    // request needs no download and goes straight to loading.
    WriteFile(persistent / "AssetBundles/big", zip);
    WriteFile(persistent / "AssetBundles/big.meta",
              R"({"fileVersion":1,"mimeType":null,"fileExtension":""})");
    AssetsResource big;
    big.identifier = "big";
    big.defaultVariant = Variant(nullptr, "big");
    node->resources.push_back(big);
    Start();
    int finished = 0;
    auto request = assets->LoadBundle("big", std::nullopt,
                                      [&](const std::shared_ptr<IBundleRequest>&) { ++finished; });
    // No pumping happens between load and stop, so the load's completion comes after the service
    // has stopped. The request must still end exactly once, with the code of a cancelled one and
    // no bundle.
    assets->Deinitialize();
    ASSERT_TRUE(PumpUntil([&] { return request->IsDone(); }));
    EXPECT_FALSE(request->IsSuccessful());
    EXPECT_EQ(request->StatusCode(), 499);
    EXPECT_EQ(request->Bundle(), nullptr);
    EXPECT_EQ(finished, 1);
    // The request gives out no bundle, so one left registered would have no owner to unload it.
    ASSERT_TRUE(PumpUntil([&] { return engine::AssetBundle::Find("big") == nullptr; }));
}

}  // namespace
