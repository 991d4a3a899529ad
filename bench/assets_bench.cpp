// Downloads and the asset cache: a 50 MB file from a loopback server into the
// cache (throughput, and the process's peak memory growth, which stays small
// because the body streams to disk), and looking up 1,000 small cached
// temporary files by URL.

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "SummaryReporter.h"
#include "sdk/core/Assets/Cache.h"
#include "sdk/core/Engine/Application.h"
#include "sdk/core/Services/ServiceLibraries.h"
#include "sdk/core/Utility/FileUtility.h"
#include "sdk/core/Web/FileDownloadRequest.h"

namespace fs = std::filesystem;

namespace {

// The process id keeps two benchmarks running at once out of each other's files. The path is built
// once and then shared by all users.
fs::path Root() {
    static fs::path root =
        fs::temp_directory_path() / ("wk-assets-bench-" + std::to_string(::getpid()));
    return root;
}

// Peak resident memory of the process so far, in KiB.
long PeakKiB() {
    // stol skips the blanks after the six characters of the label and stops at the unit. Where the
    // file or the line is missing the result is 0, and the growth then reads 0 too.
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

constexpr int kFiles = 1000;

std::string UrlOf(int i) {
    return "https://cdn.example/creatives/c" + std::to_string(i) + ".png";
}

// Takes the base name from the cache's own function, so the files lie where the lookup searches.
// Each entry needs its data file and the .meta beside it. The persistent data path must already
// point into Root().
void MakeCachedFiles() {
    for (int i = 0; i < kFiles; ++i) {
        std::string base = Quorvane::Assets::AssetsUtility::GetTemporaryBaseName(UrlOf(i));
        fs::path data = Root() / "persistent" / (base + ".png");
        fs::create_directories(data.parent_path());
        std::ofstream(data, std::ios::binary) << "small png";
        std::ofstream(Root() / "persistent" / (base + ".meta"))
            << R"({"fileVersion":1,"mimeType":"image/png","fileExtension":".png"})";
    }
}

// Steps through all 1,000 addresses in turn, so the figure is an average over different files.
// Building the address string is part of the timed work.
void BM_CachedLookup(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        bool upToDate = false;
        auto path = Quorvane::Assets::Cache::GetCachedFilePathForUrl(UrlOf(i), 1, upToDate);
        if (!upToDate || !path) state.SkipWithError("not cached");
        benchmark::DoNotOptimize(path);
        i = (i + 1) % kFiles;
    }
}
BENCHMARK(BM_CachedLookup)->Unit(benchmark::kMicrosecond);

struct DownloadFigures {
    double mbPerSecond = 0;
    long peakGrowthKiB = 0;
    bool ok = false;
};

DownloadFigures Download50MB() {
    constexpr size_t kSize = 50u << 20;
    // One 1 MiB block is sent again and again. Server and client share this process, so a full 50
    // MB body held here would spoil the memory figure.
    static const std::string chunk(1 << 20, 'd');
    httplib::Server server;
    server.Get("/big.bin", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(kSize, "application/octet-stream",
                                 [&](size_t offset, size_t length, httplib::DataSink& sink) {
                                     // Sends no more than is still wanted. The server calls again
                                     // until kSize bytes are out, here 50 blocks; the offset does
                                     // not matter because all bytes are alike.
                                     size_t n = std::min(length, chunk.size());
                                     return sink.write(chunk.data(), n);
                                 });
    });
    // The system picks a free port, and binding before the thread starts makes the number known
    // here.
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread t([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // Read once the server is up, so its start is not counted. The peak never falls, so only
    // memory beyond the earlier maximum shows as growth.
    long before = PeakKiB();
    auto request = std::make_shared<Quorvane::Web::FileDownloadRequest>(
        "http://127.0.0.1:" + std::to_string(port) + "/big.bin", "Temp/big.bin",
        Quorvane::Utility::TargetDirectory::PersistentDataPath);
    std::promise<void> done;
    // Subscribed before the start; otherwise a quick download could finish unnoticed and the wait
    // below would never end.
    request->Executed.Subscribe([&] { done.set_value(); });
    auto t0 = std::chrono::steady_clock::now();
    request->StartDownload();
    done.get_future().wait();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    DownloadFigures f;
    // A status of 0 counts as success here, not an HTTP code such as 200. The size is checked only
    // then, because file_size throws when the file is missing.
    f.ok = request->StatusCode() == 0 && fs::file_size(Root() / "persistent/Temp/big.bin") == kSize;
    f.mbPerSecond = double(kSize) / (1 << 20) / seconds;
    f.peakGrowthKiB = PeakKiB() - before;
    // Stopping makes listen_after_bind return, so the join can finish; the thread must be joined
    // before it is destroyed.
    server.stop();
    t.join();
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    Quorvane::RegisterServiceLibraries(Quorvane::CoreServiceLibraries());
    fs::remove_all(Root());
    Quorvane::Engine::ApplicationValues v;
    v.persistentDataPath = (Root() / "persistent").string();
    // Has to come before the cached files and the download, since both rely on this path.
    Quorvane::Engine::Application::CacheRuntimeValues(v);
    MakeCachedFiles();
    // Runs before the benchmarks, whose own memory peak could otherwise hide the growth.
    DownloadFigures download = Download50MB();

    benchmark::Initialize(&argc, argv);
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    fs::remove_all(Root());
    std::printf(
        "download_50mb_ok=%d download_50mb_mb_per_s=%.0f download_50mb_peak_growth_kib=%ld "
        "cached_lookup_us_each_of_1000=%.2f\n",
        download.ok ? 1 : 0, download.mbPerSecond, download.peakGrowthKiB,
        reporter.Ns("BM_CachedLookup") / 1000.0);
    return download.ok ? 0 : 1;
}
