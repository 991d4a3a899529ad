/*
 * Packs small zip archives into a temp folder of its own for each fixture test and checks what
 * AssetBundle makes of them: loading on a worker, lookup by name, reading text, textures and
 * scenes, unloading, and the errors for broken files. Encoded picture bytes are made with SDL,
 * read back as strings and stored as archive entries. Loaded bundles stay findable by name through
 * static calls, so TearDown unloads them all before it removes the folder. Image decoding of
 * wrong, cut-off or empty bytes is tested without a bundle.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "engine/bundles/AssetBundle.h"
#include "engine/core/HeadlessWorld.h"
#include "engine/platform/Application.h"

namespace {

namespace fs = std::filesystem;
using engine::AssetBundle;
using engine::Texture2D;

// Binary mode matters, since the result is image or zip data. A file that can't be opened gives an
// empty string.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A 2x2 image: red, green / blue, white (opaque).
std::string Image(const fs::path& dir, bool png) {
    // This format lays the bytes out as R, G, B, A in memory on either byte order.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2, 2, 32, SDL_PIXELFORMAT_RGBA32);
    // Written as 0xRRGGBBAA, the same layout the PixelAt checks expect back.
    uint32_t colors[4] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF};
    for (int i = 0; i < 4; ++i) {
        // Rows are pitch bytes apart, which may be more than width times 4. For i = 3 this is row
        // 1, column 1, at pitch + 4.
        uint8_t* p = static_cast<uint8_t*>(s->pixels) + (i / 2) * s->pitch + (i % 2) * 4;
        // Taking bytes from the high end down makes the result independent of the machine's byte
        // order: 0x00FF00FF becomes 0, 255, 0, 255.
        p[0] = uint8_t(colors[i] >> 24), p[1] = uint8_t(colors[i] >> 16);
        p[2] = uint8_t(colors[i] >> 8), p[3] = uint8_t(colors[i]);
    }
    fs::path file = dir / (png ? "img.png" : "img.jpg");
    if (png)
        IMG_SavePNG(s, file.c_str());
    else
        IMG_SaveJPG(s, file.c_str(), 100);
    SDL_FreeSurface(s);
    return Slurp(file);
}

class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("wk-bundles-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // Frees the bundle names as well, so a later test may load a bundle with the same name.
        AssetBundle::UnloadAllAssetBundles();
        fs::remove_all(dir);
    }
    // Writes the entries as one archive in the test's folder. The map gives each entry name once,
    // in sorted order.
    fs::path Zip(const std::string& name, const std::map<std::string, std::string>& entries) {
        fs::path path = dir / name;
        int err = 0;
        zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        EXPECT_NE(z, nullptr);
        for (const auto& [entry, data] : entries) {
            // The last argument 0 leaves ownership of the bytes with the caller. libzip reads them
            // only at zip_close, so the map must stay alive until then; the loop binds references
            // into it instead of copies.
            zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
            zip_file_add(z, entry.c_str(), src, ZIP_FL_OVERWRITE);
        }
        // The archive is written to disk here; up to now libzip has only collected what to add.
        zip_close(z);
        return path;
    }
    fs::path dir;
};

TEST_F(BundleTest, LoadsOnAWorkerWithProgressAndIsFoundByName) {
    std::map<std::string, std::string> entries{
        {"scenes/room.yaml", "name: Room\nobjects:\n  - name: Crate\n"},
        {"sprites/tile.png", Image(dir, true)},
        {"sprites/photo.jpg", Image(dir, false)},
        {"text/readme.txt", std::string(300000, 'r')},
    };
    fs::path file = Zip("level.bundle", entries);
    auto request = AssetBundle::LoadFromFileAsync(file.string());
    float last = 0;
    // The deadline keeps a load that never finishes from hanging the whole test run.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!request->IsDone() && std::chrono::steady_clock::now() < end) {
        float p = request->Progress();
        // Progress may stand still between two polls but must not go back.
        EXPECT_GE(p, last);
        last = p;
        std::this_thread::yield();
    }
    // The loop also ends at the deadline, so this tells a finished load from one that ran out of
    // time.
    ASSERT_TRUE(request->IsDone());
    EXPECT_FLOAT_EQ(request->Progress(), 1.0f);
    auto bundle = request->Bundle();
    ASSERT_NE(bundle, nullptr) << request->Error();
    // The name is the last part of the path, extension included.
    EXPECT_EQ(bundle->Name(), "level.bundle");
    EXPECT_EQ(AssetBundle::Find("level.bundle"), bundle);
    EXPECT_EQ(bundle->GetAllAssetNames(),
              (std::vector<std::string>{"scenes/room.yaml", "sprites/photo.jpg", "sprites/tile.png",
                                        "text/readme.txt"}));
    // A missing entry would count as size 0 here, so the check covers both presence and length.
    EXPECT_EQ(bundle->LoadAssetText("text/readme.txt").value_or("").size(), 300000u);

    auto png = bundle->LoadTexture("sprites/tile.png");
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->Width(), 2);
    EXPECT_EQ(png->PixelAt(0, 0), 0xFF0000FFu);
    // x comes first and row 0 is the top: (1, 0) is the green pixel and (0, 1) the blue one.
    EXPECT_EQ(png->PixelAt(1, 0), 0x00FF00FFu);
    EXPECT_EQ(png->PixelAt(0, 1), 0x0000FFFFu);
    // JPEG loses detail, so only the size is checked and not the colours.
    auto jpg = bundle->LoadTexture("sprites/photo.jpg");
    ASSERT_NE(jpg, nullptr);
    EXPECT_EQ(jpg->Height(), 2);
    // The entry exists but is no image, which gives null instead of an exception.
    EXPECT_EQ(bundle->LoadTexture("text/readme.txt"), nullptr);

    engine::ApplicationSettings settings;
    settings.dataFolder = dir / "data";
    settings.userDataFolder = dir / "user";
    engine::Application::Setup(settings);
    engine::HeadlessWorld world;
    // No world is passed; the scene's objects turn up in the headless world made just above.
    engine::Scene& scene = bundle->LoadScene("scenes/room.yaml");
    EXPECT_NE(world.GetWorld().Find("Crate"), nullptr);
    // The scene takes its name from the text, not from the entry path.
    EXPECT_EQ(scene.Name(), "Room");
    EXPECT_THROW(bundle->LoadScene("missing.yaml"), engine::AssetError);

    // The test still holds the bundle, so this shows that unloading empties it even while someone
    // keeps a pointer.
    bundle->Unload();
    EXPECT_EQ(AssetBundle::Find("level.bundle"), nullptr);
    EXPECT_FALSE(bundle->Contains("text/readme.txt"));
}

TEST_F(BundleTest, ANameLoadsOnceAndBadArchivesFailCleanly) {
    fs::path file = Zip("ui", {{"a.txt", "a"}});
    std::string error;
    auto first = AssetBundle::LoadFromFile(file.string(), &error);
    ASSERT_NE(first, nullptr) << error;
    // A second load under a name in use is refused with null and an error text. After Unload
    // below, the same file loads again.
    EXPECT_EQ(AssetBundle::LoadFromFile(file.string(), &error), nullptr);
    EXPECT_NE(error.find("is loaded"), std::string::npos);
    first->Unload();
    EXPECT_NE(AssetBundle::LoadFromFile(file.string()), nullptr);

    std::ofstream(dir / "junk") << "this is no zip archive";
    std::string zipped = Slurp(Zip("whole", {{"big.txt", std::string(100000, 'z')}}));
    // A zip keeps its directory at the end, so the first half of the file has lost it and can't be
    // opened.
    std::ofstream(dir / "cut", std::ios::binary) << zipped.substr(0, zipped.size() / 2);
    // Wrong contents, a cut archive and no file at all should fail alike: the request finishes,
    // the bundle is null, an error is set, and no name is left registered.
    for (const char* name : {"junk", "cut", "absent"}) {
        auto request = AssetBundle::LoadFromFileAsync((dir / name).string());
        while (!request->IsDone()) std::this_thread::yield();
        EXPECT_EQ(request->Bundle(), nullptr) << name;
        EXPECT_FALSE(request->Error().empty()) << name;
        EXPECT_EQ(AssetBundle::Find(name), nullptr);
    }
}

TEST(TextureTest, DecodesOnlyPngAndJpeg) {
    const std::string gif = "GIF89a\x01\x00\x01\x00\x00\x00\x00;";
    std::string error;
    // The span only views the string's bytes, so the string has to outlive the call.
    EXPECT_EQ(Texture2D::Decode(std::span(reinterpret_cast<const uint8_t*>(gif.data()), gif.size()),
                                &error),
              nullptr);
    EXPECT_EQ(error, "not a PNG or JPEG image");
    // Begins with the PNG signature but has no image behind it, so a right start alone is not
    // enough.
    const std::string truncatedPng = "\x89PNG\r\n\x1a\n\x00\x00";
    EXPECT_EQ(Texture2D::Decode(std::span(reinterpret_cast<const uint8_t*>(truncatedPng.data()),
                                          truncatedPng.size()),
                                &error),
              nullptr);
    EXPECT_EQ(Texture2D::Decode({}, &error), nullptr);
}

}  // namespace
