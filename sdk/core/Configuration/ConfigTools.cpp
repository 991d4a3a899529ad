/*
 * Turns the shipped configuration text into a Config and keeps one cached copy for the process.
 * LoadConfig goes through LoadConfigFromFile, which reads the text, compares it with the build
 * digest, parses it and lays the stored patch over the result. The cache, the digest result and
 * the replaceable loader share one mutex, which is not held while text is read or parsed.
 */
#include "sdk/core/Configuration/ConfigTools.h"

#include <mutex>

#include "engine/platform/Resources.h"
#include "engine/prefs/Prefs.h"
#include "sdk/core/Configuration/ConfigHash.h"
#include "sdk/core/Log.h"
#include "sdk/core/Serialization/Json/JsonParser.h"
#include "sdk/core/Utility/CryptographyUtility.h"
#include "sdk/core/Utility/FileUtility.h"

namespace Quorvane {

namespace {
// The mutex guards the other three fields. It is not recursive, so code holding it must not call a
// ConfigTools method that locks it again.
struct State {
    std::mutex mutex;
    std::shared_ptr<Config> cached;
    bool unchanged = false;
    ConfigTools::ResourceTextLoader loader;
};
State& S() {
    // Allocated once and never deleted, so it stays usable by code that runs during static
    // destruction at exit.
    static State* s = new State();
    return *s;
}
}  // namespace

void ConfigTools::SetResourceTextLoader(ResourceTextLoader loader) {
    std::lock_guard lock(S().mutex);
    S().loader = std::move(loader);
}

void ConfigTools::ClearStoredPatch() {
    using Utility::FileUtility;
    // Emptying the id also matters to ApplyPatch, which would otherwise compare a new patch with
    // one that is no longer stored.
    engine::Prefs::SetString(PatchedConfigHashPrefsKey, "");
    engine::Prefs::SetString(LastPatchIdPrefsKey, "");
    FileUtility::DeleteFile(LastPatchFileName, PatchFilesTargetDirectory);
    FileUtility::DeleteFile(LastCounterPatchFileName, PatchFilesTargetDirectory);
}

void ConfigTools::ApplyStoredPatch(Config& document) {
    using Utility::FileUtility;
    if (!FileUtility::FileExists(LastPatchFileName, PatchFilesTargetDirectory)) return;
    // A patch survives restarts only for the build of the document it was made for.
    if (GetConfigHash() != engine::Prefs::GetString(PatchedConfigHashPrefsKey)) {
        ClearStoredPatch();
        return;
    }
    auto text = FileUtility::ReadTextFile(LastPatchFileName, PatchFilesTargetDirectory);
    if (!text || text->empty()) return;
    std::shared_ptr<PropertyTree> patch;
    try {
        patch = Serialization::Json::JsonParser::ParseJsonToPropertyTree(*text);
    } catch (const rt::Exception& e) {
        // A patch cut short by a full disk would otherwise stop every start
        // from now on; the shipped document is still sound.
        Log::ErrorFormat("The stored config patch {0} is corrupt and was discarded:\n{1}",
                         LastPatchFileName, e.Message());
        ClearStoredPatch();
        return;
    }
    document.Update(*patch);
}

std::string ConfigTools::GetConfigHash() {
    // A null hash becomes an empty string, since building a std::string from a null pointer is
    // undefined.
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
    // A streaming-assets text is returned without a digest check and leaves the unchanged flag as
    // it was. If the file is missing or cannot be read, the resource is used instead.
    if (fromStreamingAssets &&
        FileUtility::FileExists(ConfigPath, TargetDirectory::StreamingAssets)) {
        if (auto text = FileUtility::ReadTextFile(ConfigPath, TargetDirectory::StreamingAssets))
            return text;
    }
    ResourceTextLoader loader;
    {
        std::lock_guard lock(S().mutex);
        // Copied so that the loader runs without the lock and may call back into this class.
        loader = S().loader;
    }
    std::optional<std::string> text =
        loader ? loader(ConfigResourcePath) : engine::Resources::LoadText(ConfigResourcePath);
    // An empty text counts as missing. The function returns before the comparison, so the flag
    // keeps the result of the previous load.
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
    // A mismatch only warns; the changed text is still returned and used.
    if (!unchanged)
        Log::WarningFormat(
            "Config file {0} does not match the hash it was built with ({1}); it was changed "
            "after the build.",
            ConfigPath, digest.empty() ? std::string_view("none") : std::string_view(digest));
    return text;
}

std::shared_ptr<Config> ConfigTools::LoadConfigFromText(const std::optional<std::string>& text) {
    // Without a text the document is empty and no stored patch is applied to it.
    if (!text) return std::make_shared<Config>();
    try {
        using Serialization::Json::JsonParser;
        auto parsed =
            JsonParser::ParseJsonToPropertyTree(*text, JsonParser::DuplicateKeys::LogAndKeepLast);
        auto config = std::make_shared<Config>(*parsed);
        ApplyStoredPatch(*config);
        return config;
    } catch (...) {
        Log::Error("Corrupted config file. Check config.json.");
        // Rethrown so that LoadConfig leaves before it stores anything; a cached document from an
        // earlier load stays in place.
        throw;
    }
}

std::shared_ptr<Config> ConfigTools::LoadConfigFromFile(bool fromStreamingAssets) {
    return LoadConfigFromText(LoadConfigText(fromStreamingAssets));
}

std::shared_ptr<Config> ConfigTools::LoadConfig(bool forceReload) {
    {
        std::lock_guard lock(S().mutex);
        // The lock ends with this block because LoadConfigText takes the same mutex further down;
        // holding it across the load would deadlock.
        if (S().cached && !forceReload) return S().cached;
    }
    auto config = LoadConfigFromFile();
    std::lock_guard lock(S().mutex);
    S().cached = config;
    return config;
}

void ConfigTools::ResetConfigCache() {
    std::lock_guard lock(S().mutex);
    // Drops only the cache's reference; callers that hold the old document keep it, and the next
    // LoadConfig builds a new one.
    S().cached.reset();
}

}  // namespace Quorvane
