#pragma once
// Loads the configuration document "Core/config.json" from the resources,
// compares its text with the digest fixed at build time and builds the Config.
// The document is loaded once per process and cached.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/core/Configuration/Config.h"
#include "sdk/core/Utility/TargetDirectory.h"

namespace Quorvane {

class ConfigTools {
public:
    static constexpr std::string_view ConfigPath = "Core/config.json";
    static constexpr std::string_view ConfigResourcePath = "Core/config";
    // State of stored remote patches, kept in the persistent data folder and
    // the preferences.
    static constexpr std::string_view LastPatchFileName = "lastPatch.json";
    static constexpr std::string_view LastCounterPatchFileName = "lastCounterPatch.json";
    static constexpr std::string_view PatchedConfigHashPrefsKey = "Core_PatchedConfigHash";
    static constexpr std::string_view LastPatchIdPrefsKey = "Core_LastPatchId";
    static constexpr Utility::TargetDirectory PatchFilesTargetDirectory =
        Utility::TargetDirectory::PersistentDataPath;

    // The cached document, loaded on first use or when forced. A document
    // that is not valid JSON logs "Corrupted config file. Check config.json."
    // and the error is thrown to the caller; nothing is cached then.
    static std::shared_ptr<Config> LoadConfig(bool forceReload = false);
    // A fresh document from the loaded text, not cached.
    static std::shared_ptr<Config> LoadConfigFromFile(bool fromStreamingAssets = false);
    // A document from a text (none: an empty document); throws as LoadConfig.
    static std::shared_ptr<Config> LoadConfigFromText(const std::optional<std::string>& text);
    static void ResetConfigCache();

    // The document's text, or nothing ("Local config not found"). The
    // resource's text is compared with the build digest.
    static std::optional<std::string> LoadConfigText(bool fromStreamingAssets = false);
    // Whether the last loaded resource text matched the build digest.
    static bool IsConfigFileUnchanged();
    static bool IsHashValid() { return IsConfigFileUnchanged(); }
    static std::string GetConfigHash();
    static std::string GetChecksum(std::string_view text);

    // Where the resource text comes from; empty restores engine::Resources.
    using ResourceTextLoader = std::function<std::optional<std::string>(std::string_view path)>;
    static void SetResourceTextLoader(ResourceTextLoader loader);
    // Re-applies the stored remote patch ("lastPatch.json") to a freshly built
    // document when it was made for this build's digest; a patch made for
    // another build, or one that is not valid JSON, is deleted with its
    // counter-patch and both patch preferences are emptied.
    static void ApplyStoredPatch(Config& document);
    static void ClearStoredPatch();

    // Merges a remote patch into the document (Core.Config unless given) and,
    // with `save`, stores it with its counter-patch so that it is applied
    // again at each start of this build and undone by the next patch. False
    // when refused or failed; a failure at any step leaves the document, its
    // nodes, the patch files and the preferences as they were.
    static bool ApplyPatch(std::string_view patchText, bool save,
                           std::shared_ptr<Config> document = nullptr);
    // The counter-patch of a patch: for each key the patch touches, the
    // counter's value, else the base's, else null.
    static std::shared_ptr<PropertyTree> ThreeWayMerge(const PropertyTree* patch,
                                                       const PropertyTree* counter,
                                                       const PropertyTree* base);
    // Called with the name of each step of ApplyPatch before it runs ("parse",
    // "read counter-patch", "apply", "write counter-patch", "write patch",
    // "store preferences"); what it throws fails that step. For tests.
    using PatchStepHook = std::function<void(std::string_view step)>;
    static void SetPatchStepHook(PatchStepHook hook);
};

}  // namespace Quorvane
