#pragma once
// The on-disk half of the assets service, below the persistent-data folder:
// "AssetBundles" holds configured resources, "Temp" files named after their
// URL; each data file has a JSON ".meta" record beside it. The files are the
// only state. Nothing here writes or deletes outside those two folders.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/Object.h"
#include "sdk/core/Utility/TargetDirectory.h"

namespace Quorvane::Assets {

namespace Config {
class AssetsConfigNode;
}
class AssetsResource;
class AssetsResourceVariant;

// The record beside a downloaded file.
class AssetMetadata : public rt::Object {
public:
    uint32_t fileVersion = 0;
    std::optional<std::string> mimeType;
    std::optional<std::string> fileExtension;

    std::string Extension() const { return fileExtension.value_or(""); }
};

struct Cache {
    static constexpr std::string_view ResourcesRelativePath = "AssetBundles";
    static constexpr std::string_view TemporaryFilesRelativePath = "Temp";
    static constexpr std::string_view MetaExtension = ".meta";

    // The extensions a record may name (the empty one too); any other makes
    // the record count as unreadable.
    static bool IsKnownExtension(std::string_view extension);

    // The data file is the path itself, or the path followed by the
    // extension (a temporary file). Throws rt::InvalidOperationException when
    // it is missing; false when the record could not be written.
    static bool CreateFileMeta(const std::string& relativePath, uint32_t version,
                               const std::optional<std::string>& mimeType,
                               const std::string& fileExtension);
    // Null when missing, unreadable, empty or naming an unknown extension.
    static std::shared_ptr<AssetMetadata> LoadFileMeta(
        const std::string& fileMetaPath,
        Utility::TargetDirectory targetDirectory = Utility::TargetDirectory::PersistentDataPath);
    static bool ContainsFile(const std::string& relativePath);
    static bool IsCachedVersionUpToDate(const std::string& relativePath, uint32_t requiredVersion);
    // The relative path of the URL's cached file (also when outdated), or
    // nothing when there is no complete file with a record.
    static std::optional<std::string> GetCachedFilePathForUrl(const std::string& remoteUrl,
                                                              uint32_t version, bool& isUpToDate);
    static void DeleteFile(const std::string& relativePath, bool deleteEmptyParentDirectories);
    // Moves data file and record together; nothing when either is missing.
    // Throws rt::IOException "Cannot move file to the occupied path." when
    // the new data path is taken, before anything has moved.
    static void MoveFile(
        const std::string& oldRelativePath, const std::string& newRelativePath,
        Utility::TargetDirectory targetDirectory = Utility::TargetDirectory::PersistentDataPath);
    // The data files with a record below the folder, each as its record's
    // path without ".meta", followed by the record's extension.
    static std::vector<std::string> GetFilesInDirectory(const std::string& relativePathToSearch);
    // The later of the file's access and modification times (UTC).
    static std::chrono::system_clock::time_point GetLastAccessTimeToFile(
        const std::string& relativePath,
        Utility::TargetDirectory targetDirectory = Utility::TargetDirectory::PersistentDataPath);
    // Marks the file as read now, so that mounts which do not record reads
    // keep it from looking unused.
    static void TouchFile(const std::string& relativePath);

    // The start-up clean-up: unconfigured resources go, temporary files unread
    // for longer than the retention go.
    static void ClearCache(const Config::AssetsConfigNode& node);
};

struct AssetsUtility {
    // "AssetBundles" joined with the path, its leading '/' and '\' removed.
    static std::string GetFilePathInCache(std::string_view relativePath);
    // Throws rt::ArgumentException when an identifier is no plain file name.
    static std::string GetVariantCachePath(const AssetsResource& resource,
                                           const AssetsResourceVariant& variant);
    // The legacy location below "AssetBundles"; empty when the server path
    // would leave that folder.
    static std::string GetLegacyCachePath(const AssetsResourceVariant& variant);
    // The URL's 32-bit text hash, as the base names use it.
    static int32_t GetUrlHash(std::string_view url);
    // "Temp/<last segment without extension>_<|hash|>".
    static std::string GetTemporaryBaseName(std::string_view url);
    // The base name followed by the record's extension when there is a
    // record; record is set to it, or null.
    static std::string GetTemporaryCachePathForUrl(const std::string& url,
                                                   std::shared_ptr<AssetMetadata>& record);
    // Base URL with trailing '/' removed, "/", path with leading '/' removed.
    static std::string CombineUri(std::string_view baseUrl, std::string_view relativePath);
};

}  // namespace Quorvane::Assets
