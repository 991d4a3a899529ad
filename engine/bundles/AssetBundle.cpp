/*
 * Loads zip archives into memory on a small worker pool and keeps the finished bundles in a
 * process-wide registry keyed by file name. A load posts a job that checks the name, adds up the
 * unpacked sizes, copies the entries into a new bundle, registers it and then completes the
 * request that callers poll or wait on. Lookups read the entries under the bundle's own mutex; the
 * registry has a separate one, and the two are never held together.
 */
#include "engine/bundles/AssetBundle.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <future>

#include "runtime/core/Threads.h"

namespace engine {

namespace {

std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}
std::unordered_map<std::string, std::shared_ptr<AssetBundle>>& Registry() {
    // Never deleted, so bundles still registered at exit are not destroyed during static teardown.
    static auto* r = new std::unordered_map<std::string, std::shared_ptr<AssetBundle>>();
    return *r;
}

rt::ThreadPool& Loaders() {
    static auto* pool = new rt::ThreadPool(2, "bundle-load");
    return *pool;
}

// Closes the archive on every way out of the load job; discarding writes nothing back.
struct Archive {
    zip_t* z = nullptr;
    ~Archive() {
        if (z) zip_discard(z);
    }
};

}  // namespace

std::shared_ptr<AssetBundle> AssetBundleCreateRequest::Bundle() const {
    std::lock_guard lock(mutex_);
    return bundle_;
}

std::string AssetBundleCreateRequest::Error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

// A failure passes a null bundle and a reason, yet progress still reaches 1, so full progress does
// not mean success. Setting done_ under the mutex keeps a waiter from testing it just before the
// change and then sleeping through the notification.
void AssetBundleCreateRequest::Finish(std::shared_ptr<AssetBundle> bundle, std::string error) {
    {
        std::lock_guard lock(mutex_);
        bundle_ = std::move(bundle);
        error_ = std::move(error);
        progress_.store(1.0f);
        done_.store(true, std::memory_order_release);
    }
    finished_.notify_all();
}

void AssetBundleCreateRequest::Wait() const {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return done_.load(); });
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(std::string path) {
    auto request = std::make_shared<AssetBundleCreateRequest>();
    Loaders().Post([request, path = std::move(path)] {
        auto fail = [&](std::string why) { request->Finish(nullptr, std::move(why)); };
        std::string name = std::filesystem::path(path).filename().string();
        {
            // An early refusal that saves the unpacking; the emplace at the end decides, since two
            // workers can be loading the same name at once.
            std::lock_guard lock(RegistryMutex());
            if (Registry().count(name)) return fail("A bundle named \"" + name + "\" is loaded.");
        }
        int code = 0;
        Archive archive;
        archive.z = zip_open(path.c_str(), ZIP_RDONLY, &code);
        if (!archive.z) {
            zip_error_t e;
            zip_error_init_with_code(&e, code);
            std::string why = zip_error_strerror(&e);
            zip_error_fini(&e);
            return fail("Cannot open bundle " + path + ": " + why);
        }
        // Stated sizes are summed first, so an oversized archive is refused before any entry is
        // unpacked, and progress has a total to divide by.
        zip_int64_t count = zip_get_num_entries(archive.z, 0);
        uint64_t total = 0;
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            if (zip_stat_index(archive.z, zip_uint64_t(i), 0, &st) == 0 &&
                (st.valid & ZIP_STAT_SIZE))
                total += st.size;
        }
        if (total > MaxUnpackedBytes) return fail("Bundle " + path + " is too large unpacked.");
        auto bundle = std::make_shared<AssetBundle>();
        bundle->name_ = name;
        uint64_t done = 0;
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            if (zip_stat_index(archive.z, zip_uint64_t(i), 0, &st) != 0 || !st.name)
                return fail("Bundle " + path + " has an unreadable entry.");
            std::string entry = st.name;
            if (entry.empty() || entry.back() == '/') continue;  // a folder
            zip_file_t* f = zip_fopen_index(archive.z, zip_uint64_t(i), 0);
            if (!f) return fail("Bundle " + path + ": cannot read " + entry + ".");
            std::string data;
            char buffer[64 * 1024];
            zip_int64_t n;
            while ((n = zip_fread(f, buffer, sizeof buffer)) > 0) {
                data.append(buffer, size_t(n));
                done += uint64_t(n);
                if (data.size() > st.size || done > total) break;  // lies about its size
                // Held below 1 until Finish: 50 of 200 bytes gives 0.25, but 200 of 200 still
                // gives 0.99.
                if (total > 0)
                    request->progress_.store(std::min(0.99f, float(done) / float(total)));
            }
            // Short and long data both fail: an entry stating 100 bytes is refused at 60 and at
            // 150.
            bool broken = n < 0 || data.size() != st.size;
            zip_fclose(f);
            if (broken) return fail("Bundle " + path + ": entry " + entry + " is damaged.");
            bundle->entries_.emplace(std::move(entry), std::move(data));
        }
        {
            std::lock_guard lock(RegistryMutex());
            // Registered before Finish, so the name is already taken when the request turns done.
            if (!Registry().emplace(name, bundle).second)
                return fail("A bundle named \"" + name + "\" is loaded.");
        }
        request->Finish(bundle, {});
    });
    return request;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path,
                                                       std::string* error) {
    auto request = LoadFromFileAsync(path);
    request->Wait();
    if (error) *error = request->Error();
    return request->Bundle();
}

std::shared_ptr<AssetBundle> AssetBundle::Find(std::string_view name) {
    std::lock_guard lock(RegistryMutex());
    auto it = Registry().find(std::string(name));
    return it == Registry().end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles() {
    std::lock_guard lock(RegistryMutex());
    std::vector<std::shared_ptr<AssetBundle>> out;
    for (auto& [name, b] : Registry()) out.push_back(b);
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a->Name() < b->Name(); });
    return out;
}

void AssetBundle::UnloadAllAssetBundles() {
    // Walks a copied list, because Unload locks the registry mutex and erases from the map.
    for (auto& b : GetAllLoadedAssetBundles()) b->Unload();
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (auto& [name, data] : entries_) out.push_back(name);
    std::sort(out.begin(), out.end());
    return out;
}

bool AssetBundle::Contains(std::string_view asset) const {
    std::lock_guard lock(mutex_);
    return entries_.count(std::string(asset)) > 0;
}

// Hands out a copy, so the text stays valid after Unload clears the entries.
std::optional<std::string> AssetBundle::LoadAssetText(std::string_view asset) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(std::string(asset));
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

std::shared_ptr<Texture2D> AssetBundle::LoadTexture(std::string_view asset) const {
    auto bytes = LoadAssetText(asset);
    if (!bytes) return nullptr;
    auto t = Texture2D::Decode(
        std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    if (t) t->name = std::string(asset);
    return t;
}

Scene& AssetBundle::LoadScene(std::string_view asset, LoadSceneMode mode) const {
    std::string where = name_ + "/" + std::string(asset);
    auto text = LoadAssetText(asset);
    if (!text) throw AssetError(where, 0, 0, "no such entry in the bundle");
    YAML::Node doc;
    try {
        doc = YAML::Load(*text);
    } catch (const YAML::Exception& e) {
        throw AssetError(where, e.mark.line + 1, e.mark.column + 1, e.msg);
    }
    return SceneManager::LoadSceneFromNode(doc, where, mode);
}

void AssetBundle::Unload() {
    // The exchange lets only the first call through, even when several threads unload at once.
    if (!loaded_.exchange(false)) return;
    {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }
    std::lock_guard lock(RegistryMutex());
    auto it = Registry().find(name_);
    // Erases only this bundle's own registration. That may drop the last reference to it, so no
    // member may be touched afterwards.
    if (it != Registry().end() && it->second.get() == this) Registry().erase(it);
}

}  // namespace engine
