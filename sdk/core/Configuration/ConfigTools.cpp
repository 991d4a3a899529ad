#include "sdk/core/Configuration/ConfigTools.h"

#include <mutex>

#include "engine/platform/Resources.h"
#include "sdk/core/Configuration/ConfigHash.h"
#include "sdk/core/Log.h"
#include "sdk/core/Serialization/Json/JsonParser.h"
#include "sdk/core/Utility/CryptographyUtility.h"
#include "sdk/core/Utility/FileUtility.h"

namespace Quorvane {

namespace {
struct State {
    std::mutex mutex;
    std::shared_ptr<Config> cached;
    bool unchanged = false;
    ConfigTools::ResourceTextLoader loader;
    ConfigTools::StoredPatchHandler patchHandler;
};
State& S() {
    static State* s = new State();
    return *s;
}
}  // namespace

void ConfigTools::SetResourceTextLoader(ResourceTextLoader loader) {
    std::lock_guard lock(S().mutex);
    S().loader = std::move(loader);
}

void ConfigTools::SetStoredPatchHandler(StoredPatchHandler handler) {
    std::lock_guard lock(S().mutex);
    S().patchHandler = std::move(handler);
}

std::string ConfigTools::GetConfigHash() {
    return ConfigHash::HashValue ? ConfigHash::HashValue : "";
}

std::string ConfigTools::GetChecksum(std::string_view text) {
    return Utility::CryptographyUtility::MD5(text);
}

bool ConfigTools::IsConfigFileUnchanged() {
    std::lock_guard lock(S().mutex);
    return S().unchanged;
}

std::optional<std::string> ConfigTools::LoadConfigText(bool fromStreamingAssets) {
    using Utility::FileUtility;
    using Utility::TargetDirectory;
    if (fromStreamingAssets &&
        FileUtility::FileExists(ConfigPath, TargetDirectory::StreamingAssets)) {
        if (auto text = FileUtility::ReadTextFile(ConfigPath, TargetDirectory::StreamingAssets))
            return text;
    }
    ResourceTextLoader loader;
    {
        std::lock_guard lock(S().mutex);
        loader = S().loader;
    }
    std::optional<std::string> text =
        loader ? loader(ConfigResourcePath) : engine::Resources::LoadText(ConfigResourcePath);
    if (!text || text->empty()) {
        Log::Warning("Local config not found");
        return std::nullopt;
    }
    const std::string digest = GetConfigHash();
    const bool unchanged = GetChecksum(*text) == digest;
    {
        std::lock_guard lock(S().mutex);
        S().unchanged = unchanged;
    }
    if (!unchanged)
        Log::WarningFormat(
            "Config file {0} does not match the hash it was built with ({1}); it was changed "
            "after the build.",
            ConfigPath, digest.empty() ? std::string_view("none") : std::string_view(digest));
    return text;
}

std::shared_ptr<Config> ConfigTools::LoadConfigFromText(const std::optional<std::string>& text) {
    if (!text) return std::make_shared<Config>();
    try {
        auto parsed = Serialization::Json::JsonParser::ParseJsonToPropertyTree(*text);
        auto config = std::make_shared<Config>(*parsed);
        StoredPatchHandler handler;
        {
            std::lock_guard lock(S().mutex);
            handler = S().patchHandler;
        }
        if (handler) handler(*config);
        return config;
    } catch (...) {
        Log::Error("Corrupted config file. Check config.json.");
        throw;
    }
}

std::shared_ptr<Config> ConfigTools::LoadConfigFromFile(bool fromStreamingAssets) {
    return LoadConfigFromText(LoadConfigText(fromStreamingAssets));
}

std::shared_ptr<Config> ConfigTools::LoadConfig(bool forceReload) {
    {
        std::lock_guard lock(S().mutex);
        if (S().cached && !forceReload) return S().cached;
    }
    auto config = LoadConfigFromFile();
    std::lock_guard lock(S().mutex);
    S().cached = config;
    return config;
}

void ConfigTools::ResetConfigCache() {
    std::lock_guard lock(S().mutex);
    S().cached.reset();
}

}  // namespace Quorvane
