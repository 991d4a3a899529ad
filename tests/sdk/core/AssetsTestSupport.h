/*
 * Builds the inputs that download, cache and archive tests need and gives each such test an empty
 * directory tree to work in. The image and archive helpers write a scratch file through their
 * library and read it back, so the caller gets plain bytes and the scratch file stays behind. The
 * fixture points the application's paths into its tree before the test body runs and removes the
 * tree afterwards. A test whose work ends on the main thread waits with PumpUntil, because the
 * queued callbacks run only while something pumps them.
 */
#pragma once
// A persistent-data folder of its own per test, and small file helpers for the
// download, cache and assets tests.

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>

#include "sdk/core/Engine/Application.h"
#include "sdk/core/Services/ServiceLibraries.h"
#include "sdk/core/Threading/ThreadUtility.h"

namespace assetstest {

namespace fs = std::filesystem;

inline void WriteFile(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

inline std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A 1x1 opaque PNG of the colour 0xRRGGBB.
inline std::string Png(uint32_t rgb, const fs::path& scratch) {
    // RGBA32 names a byte order, not a packed integer layout, so the channels can be written by
    // index on any machine. For 0xFF8000 the four bytes become 255, 128, 0, 255.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_RGBA32);
    auto* p = static_cast<uint8_t*>(s->pixels);
    p[0] = uint8_t(rgb >> 16), p[1] = uint8_t(rgb >> 8), p[2] = uint8_t(rgb), p[3] = 255;
    fs::create_directories(scratch.parent_path());
    IMG_SavePNG(s, scratch.c_str());
    SDL_FreeSurface(s);
    return ReadFile(scratch);
}

// A zip archive of the entries, as bytes.
inline std::string Zip(const std::map<std::string, std::string>& entries, const fs::path& scratch) {
    fs::create_directories(scratch.parent_path());
    int err = 0;
    zip_t* z = zip_open(scratch.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // The last argument 0 leaves the bytes owned by the map, and libzip reads them only in
    // zip_close. The entries must therefore stay alive and unchanged until then.
    for (const auto& [name, data] : entries)
        zip_file_add(z, name.c_str(), zip_source_buffer(z, data.data(), data.size(), 0),
                     ZIP_FL_OVERWRITE);
    zip_close(z);
    return ReadFile(scratch);
}

// Sets the file's access and modification times to `age` ago.
inline void Age(const fs::path& p, std::chrono::hours age) {
    auto t = std::chrono::system_clock::now() - age;
    auto s = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    struct timespec times[2] = {{s, 0}, {s, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), times, 0);
}

class FolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Quorvane::RegisterServiceLibraries(Quorvane::CoreServiceLibraries());
        Quorvane::Threading::ThreadUtility::SetMainThreadId();
        // The process id keeps test programs running side by side apart, and the test name
        // separates tests within one process.
        root = fs::temp_directory_path() /
               ("wk-assets-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        persistent = root / "persistent";
        fs::create_directories(persistent);
        Quorvane::Engine::ApplicationValues v;
        v.dataPath = (root / "app").string();
        v.persistentDataPath = persistent.string();
        v.temporaryCachePath = (root / "cache").string();
        v.streamingAssetsPath = (root / "app" / "StreamingAssets").string();
        Quorvane::Engine::Application::CacheRuntimeValues(v);
    }
    void TearDown() override { fs::remove_all(root); }

    // Pumps the main-thread queue until the condition holds (or 20 s pass).
    template <class F>
    bool PumpUntil(F done) {
        // The limit is checked between pumps, so a callback that blocks is not cut short by it.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Quorvane::Threading::ThreadUtility::InvokeAwaitingCallbacks();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One last pump runs callbacks queued while the condition was becoming true, so the test's
        // checks see their effects too.
        Quorvane::Threading::ThreadUtility::InvokeAwaitingCallbacks();
        return true;
    }

    fs::path root;
    fs::path persistent;
};

}  // namespace assetstest
