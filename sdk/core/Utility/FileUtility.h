#pragma once
// Every SDK file access, relative to a TargetDirectory. A relative path is
// joined to its folder and refused when it would leave it. Files under
// streaming assets live inside the package: they are read through the
// package reader and never written.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/Utility/TargetDirectory.h"

namespace Quorvane::Utility {

// Reads entries of the application package, addressed as
// "jar:file://<package>!/<entry>". The default reads a package laid out as a
// folder, as on the desktop: "assets/<p>" is <package>/StreamingAssets/<p>,
// any other entry <package>/<entry>.
class IPackageReader {
public:
    virtual ~IPackageReader() = default;
    virtual bool Exists(const std::string& url) = 0;
    // The whole entry, or nothing when it does not open.
    virtual std::optional<std::vector<uint8_t>> Read(const std::string& url) = 0;
};

struct FileUtility {
    static constexpr std::string_view FileProtocol = "file://";
    static constexpr std::string_view DirectorySeparatorString = "/";

    // The package reader used for StreamingAssets; null restores the default.
    static void SetPackageReader(std::shared_ptr<IPackageReader> reader);

    // The full path; empty (after an error log) when the path would leave its
    // folder (engine::SafeJoin decides for the folders on disk).
    static std::string GetGlobalPathToFile(std::string_view path, TargetDirectory target);

    // Reads never fail: a missing or refused file gives nothing.
    static bool FileExists(std::string_view path, TargetDirectory target);
    static bool DirectoryExists(std::string_view path, TargetDirectory target);
    static std::optional<std::string> ReadTextFile(std::string_view path, TargetDirectory target);
    static std::optional<std::vector<uint8_t>> ReadBinaryFile(std::string_view path,
                                                              TargetDirectory target);

    // Writes replace the file whole (through a temporary file renamed into
    // place) after creating the parent folder. False, after an error log, when
    // refused or failed.
    static bool WriteTextFile(std::string_view path, std::string_view text, TargetDirectory target);
    static bool WriteBinaryFile(std::string_view path, std::span<const uint8_t> bytes,
                                TargetDirectory target);
    // The same on a worker; the callback (if any) runs there with the result.
    static void WriteTextFileAsync(std::string_view path, std::string text, TargetDirectory target,
                                   std::function<void(bool)> callback = {});
    static void WriteBinaryFileAsync(std::string_view path, std::vector<uint8_t> bytes,
                                     TargetDirectory target,
                                     std::function<void(bool)> callback = {});

    // Throws rt::IOException "Cannot move file to the occupied path." when the
    // destination exists.
    static bool MoveFile(std::string_view source, std::string_view destination,
                         TargetDirectory target);
    static bool DeleteFile(std::string_view path, TargetDirectory target);
    static bool CreateDirectory(std::string_view path, TargetDirectory target);
    static bool DeleteDirectory(std::string_view path, TargetDirectory target);

    // A single plain name for a file or folder: not empty, not "." or "..",
    // no '/', '\\', NUL or control character.
    static bool IsSafeFileName(std::string_view name);
    // A relative path of plain names joined by '/': no leading '/', no empty,
    // "." or ".." segment, no '\\', NUL or control character.
    static bool IsSafeRelativePath(std::string_view path);
    // Outside text made usable inside a file name: separators, control
    // characters and encoded slashes become '_', cut to 120 bytes.
    static std::string CleanFileNamePart(std::string_view text);

    // Joins the non-empty parts with "/", adding it after a part that is not
    // the last and does not end with one.
    static std::string CombinePath(std::span<const std::string_view> parts);
    static std::string CombinePath(std::initializer_list<std::string_view> parts) {
        return CombinePath(std::span<const std::string_view>(parts.begin(), parts.size()));
    }
    // "file://" before a path that has no scheme.
    static std::string FixPathFileProtocol(std::string_view path);
    // The same entry in the base package: the package file's name becomes "base".
    static std::string GetFilePathInBaseApk(std::string_view path);

    static int32_t GetHResultFromErrorCode(int32_t code);
    static int32_t GetErrorCodeFromHresult(int32_t hresult);
};

}  // namespace Quorvane::Utility
