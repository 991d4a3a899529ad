/*
 * Pairs each cached data file with a JSON record and uses the two to find, check, move and remove
 * files. A URL is turned into a base name, the record beside that name supplies the extension, and
 * together they give the data path. CreateFileMeta, DeleteFile and MoveFile ask InCache before
 * they change anything. No listing or record is kept between calls, so the disk is read again each
 * time. ClearCache builds on the other functions: it lists files by their records, drops what the
 * configuration does not name, then leftover download pieces, then old temporary files.
 */
#include "sdk/core/Assets/Cache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/platform/Files.h"
#include "runtime/core/Exceptions.h"
#include "runtime/core/Utf.h"
#include "sdk/core/Assets/AssetsConfig.h"
#include "sdk/core/Log.h"
#include "sdk/core/Serialization/Json/Json.h"
#include "sdk/core/Utility/FileUtility.h"

namespace fs = std::filesystem;

namespace Quorvane::Assets {

namespace {

using Serialization::Json::Json;
using Utility::FileUtility;
using Utility::TargetDirectory;

constexpr TargetDirectory kRoot = TargetDirectory::PersistentDataPath;

// Callers take an empty result to mean that the path cannot be used, so test for it before going
// to the disk, as IsFile does.
std::string Full(const std::string& relativePath, TargetDirectory target = kRoot) {
    return FileUtility::GetGlobalPathToFile(relativePath, target);
}

// A string shorter than the prefix compares unequal, because substr cuts the length down instead
// of throwing.
bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}
bool EndsWith(std::string_view s, std::string_view suffix) {
    // The size test must come first: the unsigned subtraction would wrap for a string shorter than
    // the suffix.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Only the two cache folders may be written or deleted in, and only by plain
// relative paths.
bool InCache(const std::string& relativePath) {
    // The added "/" keeps out a sibling such as "AssetBundlesOld/x" and also the bare folder
    // "Temp" itself.
    bool under = StartsWith(relativePath, std::string(Cache::ResourcesRelativePath) + "/") ||
                 StartsWith(relativePath, std::string(Cache::TemporaryFilesRelativePath) + "/");
    // The prefix test alone would accept "Temp/../x", so the path as a whole is checked too.
    if (under && FileUtility::IsSafeRelativePath(relativePath)) return true;
    Log::ErrorFormat("The path '{0}' is outside the asset cache and is left alone.", relativePath);
    return false;
}

bool IsFile(const std::string& full) {
    // With an error code passed in, a missing or unreadable path gives false instead of an
    // exception.
    std::error_code ec;
    return !full.empty() && fs::is_regular_file(full, ec);
}

// The extension of the last segment, from its last '.' on; empty without one.
std::string_view ExtensionOf(std::string_view path) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder name: "a.b/c" has no extension, while
    // "Temp/pic_5.png" gives ".png".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return path.substr(dot);
}

std::chrono::system_clock::time_point ToSystem(const struct timespec& ts) {
    // The explicit cast is needed because the system clock may tick more coarsely than a
    // nanosecond; the rest is cut off.
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
}

}  // namespace

// The result is never empty: the default variant stands in when the list has no entries, and is
// left out otherwise. The pointers lead into this resource, so they go stale when its variants
// change or it is destroyed.
std::vector<AssetsResourceVariant*> AssetsResource::GetVariants() {
    std::vector<AssetsResourceVariant*> out;
    if (variants.empty()) {
        out.push_back(&defaultVariant);
    } else {
        for (auto& v : variants) out.push_back(&v);
    }
    return out;
}

namespace Config {
std::chrono::hours AssetsConfigNode::TemporaryResourcesRetentionTimeSpan() {
    // Worked out on first use and then kept, so a later change of temporaryResourcesRetention has
    // no effect on this node. The setting counts days: 7 becomes 168 hours.
    if (!temporaryResourcesRetentionTimeSpan_)
        temporaryResourcesRetentionTimeSpan_ = std::chrono::hours(24) * temporaryResourcesRetention;
    return *temporaryResourcesRetentionTimeSpan_;
}
}  // namespace Config

bool Cache::IsKnownExtension(std::string_view e) {
    // The comparison is exact, so ".PNG" and ".jpeg" are refused.
    return e.empty() || e == ".mp4" || e == ".html" || e == ".png" || e == ".gif" || e == ".jpg";
}

bool Cache::CreateFileMeta(const std::string& relativePath, uint32_t version,
                           const std::optional<std::string>& mimeType,
                           const std::string& fileExtension) {
    // This runs before the other checks, so a missing data file throws even where the path or
    // extension would otherwise just give false.
    if (!IsFile(Full(relativePath)) && !IsFile(Full(relativePath + fileExtension)))
        throw rt::InvalidOperationException(
            "Meta file cannot be created for non existing file: \"" + relativePath + "\".");
    // An unknown extension is refused on writing because ParseRecord would discard such a record
    // on reading.
    if (!InCache(relativePath) || !IsKnownExtension(fileExtension)) return false;
    AssetMetadata record;
    record.fileVersion = version;
    record.mimeType = mimeType;
    record.fileExtension = fileExtension;
    // The record is named after the path without the extension: "Temp/pic_5" with ".png" has its
    // data in "Temp/pic_5.png" and its record in "Temp/pic_5.meta". That lets a lookup by URL find
    // the record before it knows the file type.
    return FileUtility::WriteTextFile(relativePath + std::string(MetaExtension),
                                      Json::SerializeToString(record), kRoot);
}

namespace {
// A record's text read into a record; `shown` names it in messages.
std::shared_ptr<AssetMetadata> ParseRecord(const std::optional<std::string>& text,
                                           const std::string& shown);

// The base name's checked full path, the record found beside it (or null)
// and the relative data path. One checked join serves the lookup: ".meta"
// and the known extensions added to it cannot leave the folder.
struct TemporaryLookup {
    // Stays without the extension even when a record is found, unlike path, so a caller must add
    // the extension to reach the data file.
    std::string full;
    std::shared_ptr<AssetMetadata> record;
    std::string path;
};
TemporaryLookup LookUpTemporary(const std::string& url) {
    TemporaryLookup out;
    std::string base = AssetsUtility::GetTemporaryBaseName(url);
    out.path = base;
    out.full = Full(base);
    // Leaves the record null and path at the bare base name, the same outcome as a URL with no
    // record.
    if (out.full.empty()) return out;
    std::string meta = out.full + std::string(Cache::MetaExtension);
    if (IsFile(meta))
        out.record = ParseRecord(engine::ReadFile(meta), base + std::string(Cache::MetaExtension));
    if (out.record) out.path += out.record->Extension();
    return out;
}
}  // namespace

std::shared_ptr<AssetMetadata> Cache::LoadFileMeta(const std::string& fileMetaPath,
                                                   TargetDirectory targetDirectory) {
    // Both ways of reading a record, this one and LookUpTemporary, end in ParseRecord and so
    // follow the same rules.
    return ParseRecord(FileUtility::ReadTextFile(fileMetaPath, targetDirectory), fileMetaPath);
}

namespace {
std::shared_ptr<AssetMetadata> ParseRecord(const std::optional<std::string>& text,
                                           const std::string& fileMetaPath) {
    // Absent or blank text counts as no record and logs nothing; the warnings below are kept for
    // text that has content.
    if (!text || text->find_first_not_of(" \t\r\n") == std::string::npos) return nullptr;
    std::shared_ptr<AssetMetadata> record;
    // A damaged record must not stop the caller. Turned into null, it makes the version checks
    // treat the file as not cached.
    try {
        record = Json::DeserializeFromString<AssetMetadata>(*text);
    } catch (const std::exception& e) {
        Log::WarningFormat("The record {0} cannot be read: {1}", fileMetaPath, e.what());
        return nullptr;
    }
    // The extension is later appended to paths that are read and deleted, so one outside the known
    // list must not get past this point.
    if (record && !Cache::IsKnownExtension(record->Extension())) {
        Log::WarningFormat("The record {0} names an unknown file extension and is ignored.",
                           fileMetaPath);
        return nullptr;
    }
    return record;
}
}  // namespace

bool Cache::ContainsFile(const std::string& relativePath) {
    return IsFile(Full(relativePath));
}

// A record of version 3 satisfies a required 2 or 3 but not 4. The record is sought at the full
// path plus ".meta", which fits configured resources; a temporary file with an extension has its
// record under the shorter base name.
bool Cache::IsCachedVersionUpToDate(const std::string& relativePath, uint32_t requiredVersion) {
    if (!ContainsFile(relativePath)) return false;
    auto record = LoadFileMeta(relativePath + std::string(MetaExtension));
    if (!record) {
        Log::WarningFormat("Checking version of file {0}, but it does not exist!", relativePath);
        return false;
    }
    if (requiredVersion < record->fileVersion)
        Log::WarningFormat(
            "Cached resource '{0}' version is higher than required. It can cause unexpected error "
            "in future updates.",
            relativePath);
    return requiredVersion <= record->fileVersion;
}

std::optional<std::string> Cache::GetCachedFilePathForUrl(const std::string& remoteUrl,
                                                          uint32_t version, bool& isUpToDate) {
    // Set first so that each early return below leaves the flag false.
    isUpToDate = false;
    TemporaryLookup found = LookUpTemporary(remoteUrl);
    const auto& record = found.record;
    // Both halves must be present: a record whose data file is gone counts as not cached.
    if (!record || !IsFile(found.full + record->Extension())) return std::nullopt;
    const std::string& path = found.path;
    // An older file is still handed back, with the flag left false, so the caller can tell
    // outdated from absent. Record version 3 against a requested 4 ends here.
    if (record->fileVersion < version) return path;
    isUpToDate = true;
    if (record->fileVersion > version)
        Log::WarningFormat(
            "Cached resource for URL '{0}' version is higher than required. It can cause "
            "unexpected error in future updates.",
            remoteUrl);
    return path;
}

void Cache::DeleteFile(const std::string& relativePath, bool deleteEmptyParentDirectories) {
    if (!InCache(relativePath)) return;
    std::string meta = relativePath + std::string(MetaExtension);
    // The record goes before the data, so a stop in between leaves data without a record, which
    // does not count as cached.
    if (IsFile(Full(meta))) {
        FileUtility::DeleteFile(meta, kRoot);
    } else if (std::string_view ext = ExtensionOf(relativePath); !ext.empty()) {
        // A temporary file carries its extension after the record's name; the
        // record there is this file's only when it names that extension.
        std::string stem = relativePath.substr(0, relativePath.size() - ext.size());
        // For "Temp/pic_5.png" this is "Temp/pic_5.meta". A record there that names ".gif"
        // describes another file and is kept.
        std::string other = stem + std::string(MetaExtension);
        auto record = LoadFileMeta(other);
        if (record && record->Extension() == ext) FileUtility::DeleteFile(other, kRoot);
    }
    FileUtility::DeleteFile(relativePath, kRoot);
    if (!deleteEmptyParentDirectories) return;
    // Climbs one level at a time: after "AssetBundles/hero/hd" it tries "AssetBundles/hero", then
    // "AssetBundles", and ends when no parent is left. The cache folder itself can therefore go
    // once it is empty.
    fs::path rel = fs::path(relativePath).parent_path();
    while (!rel.empty()) {
        std::string full = Full(rel.string());
        std::error_code ec;
        if (full.empty() || !fs::is_directory(full, ec) || !fs::is_empty(full, ec) || ec) break;
        // This removal is not recursive, so a folder that gained a file after the emptiness test
        // is refused and not lost with its content.
        fs::remove(full, ec);
        if (ec) break;
        rel = rel.parent_path();
    }
}

void Cache::MoveFile(const std::string& oldRelativePath, const std::string& newRelativePath,
                     TargetDirectory targetDirectory) {
    if (!InCache(oldRelativePath) || !InCache(newRelativePath)) return;
    std::string oldMeta = oldRelativePath + std::string(MetaExtension);
    std::string newMeta = newRelativePath + std::string(MetaExtension);
    // A missing source is found before the target is looked at, so it returns quietly even when
    // the target is occupied.
    if (!IsFile(Full(oldRelativePath, targetDirectory)) || !IsFile(Full(oldMeta, targetDirectory)))
        return;
    std::error_code ec;
    if (fs::exists(Full(newRelativePath, targetDirectory), ec))
        throw rt::IOException("Cannot move file to the occupied path.");
    // A record left at the target without its data would claim the moved data.
    FileUtility::DeleteFile(newMeta, targetDirectory);
    // Data first: a stop in between leaves data without a record, which only
    // counts as not cached.
    if (!FileUtility::MoveFile(oldRelativePath, newRelativePath, targetDirectory)) return;
    FileUtility::MoveFile(oldMeta, newMeta, targetDirectory);
}

std::vector<std::string> Cache::GetFilesInDirectory(const std::string& relativePathToSearch) {
    std::vector<std::string> out;
    std::string root = Full("");
    std::string folder = Full(relativePathToSearch);
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return out;
    // The search goes by records, not data: a data file without a record is not listed, and a
    // record whose data is gone still is. ClearCache can thus clear away such lone records too.
    std::vector<std::string> metas;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string name = it->path().filename().string();
        if (!EndsWith(name, MetaExtension)) continue;
        // The paths are made relative to root, not to the searched folder, and use '/', the form
        // that InCache's prefix test expects.
        metas.push_back(fs::relative(it->path(), root, ec).generic_string());
    }
    // Directory iteration has no fixed order; sorting makes the result repeatable.
    std::sort(metas.begin(), metas.end());
    for (const auto& meta : metas) {
        auto record = LoadFileMeta(meta);
        if (!record) continue;
        // "Temp/pic_5.meta" with a record naming ".png" becomes "Temp/pic_5.png".
        out.push_back(meta.substr(0, meta.size() - MetaExtension.size()) + record->Extension());
    }
    return out;
}

std::chrono::system_clock::time_point Cache::GetLastAccessTimeToFile(
    const std::string& relativePath, TargetDirectory targetDirectory) {
    struct stat st {};
    std::string full = Full(relativePath, targetDirectory);
    // A file that cannot be examined gets the clock's zero time, which ClearCache sees as long
    // unused.
    if (full.empty() || ::stat(full.c_str(), &st) != 0) return {};
    return std::max(ToSystem(st.st_atim), ToSystem(st.st_mtim));
}

void Cache::TouchFile(const std::string& relativePath) {
    std::string full = Full(relativePath);
    if (full.empty()) return;
    // The first entry is the access time, set to now; the second leaves the modification time as
    // it is.
    struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
    ::utimensat(AT_FDCWD, full.c_str(), times, 0);
}

void Cache::ClearCache(const Config::AssetsConfigNode& constNode) {
    // GetVariants and the retention getter are not const, the latter because it stores its result
    // in the node.
    auto& node = const_cast<Config::AssetsConfigNode&>(constNode);
    // Starts as all recorded resources; the loop strikes out those the configuration names, and
    // what remains is deleted.
    std::vector<std::string> files = GetFilesInDirectory(std::string(ResourcesRelativePath));
    for (auto& resource : node.resources) {
        for (AssetsResourceVariant* variant : resource.GetVariants()) {
            // Caught per variant, so one refused identifier does not keep the remaining variants
            // from being struck off the list.
            try {
                // The legacy place stays too, so that loading can still move it over.
                for (const std::string& path :
                     {AssetsUtility::GetVariantCachePath(resource, *variant),
                      AssetsUtility::GetLegacyCachePath(*variant)})
                    files.erase(std::remove(files.begin(), files.end(), path), files.end());
            } catch (const rt::ArgumentException& e) {
                Log::Error(e.what());
            }
        }
    }
    for (const auto& path : files) {
        Log::InfoFormat("Removed undefined assets resource from the cache: {0}", path);
        // Emptied parent folders go too, since a resource with named variants has a folder of its
        // own.
        DeleteFile(path, true);
    }

    // Pieces of downloads that a killed process left behind belong to nobody.
    for (std::string_view folder : {ResourcesRelativePath, TemporaryFilesRelativePath}) {
        std::string full = Full(std::string(folder));
        std::error_code ec;
        if (full.empty() || !fs::is_directory(full, ec)) continue;
        // Collected first and removed after the walk, so the iterator does not run over a tree
        // that is changing. A ".part" file with its own ".meta" is a cached file that merely has
        // that name, and stays. A download still running would lose its piece, so call this before
        // any starts.
        std::vector<fs::path> parts;
        for (auto it = fs::recursive_directory_iterator(full, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file(ec) && EndsWith(it->path().filename().string(), ".part") &&
                !fs::exists(it->path().string() + std::string(MetaExtension), ec))
                parts.push_back(it->path());
        for (const auto& p : parts) fs::remove(p, ec);
    }

    auto oldest = std::chrono::system_clock::now() - node.TemporaryResourcesRetentionTimeSpan();
    for (const auto& path : GetFilesInDirectory(std::string(TemporaryFilesRelativePath))) {
        // A file last used exactly at the limit is kept. With 7 days of retention the limit lies
        // 168 hours back.
        if (GetLastAccessTimeToFile(path) >= oldest) continue;
        Log::InfoFormat("Removed unused assets temporary file from the cache: {0}", path);
        DeleteFile(path, false);
    }
}

std::string AssetsUtility::GetFilePathInCache(std::string_view relativePath) {
    // Makes "/a/b" and "a/b" name the same place in the cache.
    while (!relativePath.empty() && (relativePath.front() == '/' || relativePath.front() == '\\'))
        relativePath.remove_prefix(1);
    return FileUtility::CombinePath({Cache::ResourcesRelativePath, relativePath});
}

std::string AssetsUtility::GetVariantCachePath(const AssetsResource& resource,
                                               const AssetsResourceVariant& variant) {
    auto check = [](const std::string& name) {
        if (!FileUtility::IsSafeFileName(name))
            throw rt::ArgumentException("The identifier \"" + name +
                                        "\" cannot be used as a file name.");
    };
    check(resource.identifier);
    std::string variantId = variant.Identifier();
    // A variant without an identifier is the file "AssetBundles/hero"; one called "hd" is
    // "AssetBundles/hero/hd". The resource name is thus a file in one case and a folder in the
    // other.
    if (variantId.empty()) return GetFilePathInCache(resource.identifier);
    check(variantId);
    return GetFilePathInCache(resource.identifier + "/" + variantId);
}

std::string AssetsUtility::GetLegacyCachePath(const AssetsResourceVariant& variant) {
    std::string path = GetFilePathInCache(variant.serverRelativePath.value_or(""));
    // The folder name has 12 characters and the slash one more, so 13 or fewer means that the
    // server path named no file. The empty result matches nothing in ClearCache's list.
    if (path.size() <= Cache::ResourcesRelativePath.size() + 1 ||
        !FileUtility::IsSafeRelativePath(path))
        return {};
    return path;
}

// Even and odd UTF-16 units feed two separate accumulators, joined at the end. For "a" the first
// becomes 5381 * 33 = 177573, xor 97 = 177604, and the second stays 5381. The arithmetic is
// unsigned so that overflow wraps. Any change to the result renames the temporary files, and those
// already on disk would no longer be found.
int32_t AssetsUtility::GetUrlHash(std::string_view url) {
    std::u16string units = rt::Utf8ToUtf16(url);
    uint32_t first = 5381, second = 5381;
    for (size_t i = 0; i < units.size() && units[i] != 0; ++i) {
        uint32_t& acc = i % 2 == 0 ? first : second;
        acc = (acc * 33u) ^ uint32_t(units[i]);
    }
    return int32_t(first + second * 1566083941u);
}

std::string AssetsUtility::GetTemporaryBaseName(std::string_view url) {
    // The query and fragment are cut before the slash and dot are sought, as they may contain
    // both. "a/b/pic.png?v=2" is reduced to "a/b/pic.png", then "pic.png", then "pic".
    std::string_view path = url.substr(0, std::min(url.find_first_of("?#"), url.size()));
    size_t slash = path.rfind('/');
    std::string_view segment = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = segment.rfind('.');
    if (dot != std::string_view::npos) segment = segment.substr(0, dot);
    std::string name = FileUtility::CleanFileNamePart(segment);
    // Hashes the whole URL with its query, so equal file names from different places normally get
    // different base names. Dropping the sign below means that hashes 7 and -7 both end in "_7".
    int32_t hash = GetUrlHash(url);
    // The absolute value in 32 bits: the smallest value stays negative.
    int32_t magnitude = hash == INT32_MIN ? hash : (hash < 0 ? -hash : hash);
    return std::string(Cache::TemporaryFilesRelativePath) + "/" + name + "_" +
           std::to_string(magnitude);
}

std::string AssetsUtility::GetTemporaryCachePathForUrl(const std::string& url,
                                                       std::shared_ptr<AssetMetadata>& record) {
    // Does not test whether the data file exists, unlike GetCachedFilePathForUrl, so the path may
    // also serve as a place to write to.
    TemporaryLookup found = LookUpTemporary(url);
    record = found.record;
    return found.path;
}

std::string AssetsUtility::CombineUri(std::string_view baseUrl, std::string_view relativePath) {
    while (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.remove_suffix(1);
    while (!relativePath.empty() && relativePath.front() == '/') relativePath.remove_prefix(1);
    // Exactly one slash joins the parts: "x//" and "/y" give "x/y". Two empty parts give "/".
    return std::string(baseUrl) + "/" + std::string(relativePath);
}

}  // namespace Quorvane::Assets
