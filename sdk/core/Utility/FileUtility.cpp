/*
 * Reads, writes, moves and deletes files below a folder chosen by TargetDirectory. Public methods
 * first turn the path into a full one with GetGlobalPathToFile, where an empty result stands for a
 * refused path. Disk targets then use the file system, while StreamingAssets paths become package
 * addresses read through a replaceable IPackageReader and refuse changes. The reader is shared
 * state behind a mutex. Asynchronous writes resolve their path on the calling thread and then run
 * on a single worker.
 */
#include "sdk/core/Utility/FileUtility.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "engine/platform/Files.h"
#include "runtime/core/Exceptions.h"
#include "runtime/core/Threads.h"
#include "sdk/core/Engine/Application.h"
#include "sdk/core/Log.h"

namespace fs = std::filesystem;

namespace Quorvane::Utility {

namespace {

// GetGlobalPathToFile builds addresses with this prefix and SplitPackageUrl takes them apart by
// it, so both must keep the same form.
constexpr std::string_view kJarPrefix = "jar:file://";

// Splits "jar:file://<package>!/<entry>".
bool SplitPackageUrl(std::string_view url, std::string_view& package, std::string_view& entry) {
    if (url.substr(0, kJarPrefix.size()) != kJarPrefix) return false;
    url.remove_prefix(kJarPrefix.size());
    size_t bang = url.find("!/");
    if (bang == std::string_view::npos) return false;
    package = url.substr(0, bang);
    entry = url.substr(bang + 2);
    return true;
}

// Serves package addresses from a plain folder on disk, and is the reader in use until
// SetPackageReader installs another.
class FolderPackageReader final : public IPackageReader {
public:
    bool Exists(const std::string& url) override {
        auto p = Local(url);
        // Taking the error code keeps is_regular_file from throwing; an error simply reads as "no
        // such file".
        std::error_code ec;
        return p && fs::is_regular_file(*p, ec);
    }
    std::optional<std::vector<uint8_t>> Read(const std::string& url) override {
        auto p = Local(url);
        if (!p) return std::nullopt;
        auto text = engine::ReadFile(*p);
        if (!text) return std::nullopt;
        return std::vector<uint8_t>(text->begin(), text->end());
    }

private:
    static std::optional<fs::path> Local(const std::string& url) {
        std::string_view package, entry;
        if (!SplitPackageUrl(url, package, entry)) return std::nullopt;
        constexpr std::string_view kAssets = "assets/";
        if (entry.substr(0, kAssets.size()) == kAssets)
            return engine::SafeJoin(fs::path(package) / "StreamingAssets",
                                    entry.substr(kAssets.size()));
        return engine::SafeJoin(fs::path(package), entry);
    }
};

// The relative part of a package address, checked without touching the disk:
// no absolute path, no NUL byte, no ".." that climbs out.
std::optional<std::string> LexicalJoin(const std::string& root, std::string_view relative) {
    if (relative.find('\0') != std::string_view::npos) return std::nullopt;
    if (!relative.empty() && relative.front() == '/') return std::nullopt;
    std::vector<std::string_view> parts;
    // Collects the parts, with ".." removing the one before it: "a/../b" leaves "b", while
    // "a/../../b" is refused at the second "..", when nothing is left to remove. Empty parts and
    // "." are dropped, so doubled and trailing slashes vanish and an empty path gives the root
    // itself.
    for (size_t i = 0; i <= relative.size();) {
        size_t j = std::min(relative.find('/', i), relative.size());
        std::string_view part = relative.substr(i, j - i);
        if (part == "..") {
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out = root;
    for (std::string_view part : parts) {
        out += '/';
        out += part;
    }
    return out;
}

// Created on first use, so the lock is ready even for a call made while other statics are being
// initialised.
std::mutex& ReaderMutex() {
    static std::mutex m;
    return m;
}
// Touch the slot only while holding ReaderMutex. The pointer is allocated and never freed, so it
// remains usable during process exit.
std::shared_ptr<IPackageReader>& ReaderSlot() {
    static auto* r = new std::shared_ptr<IPackageReader>(std::make_shared<FolderPackageReader>());
    return *r;
}
// Returns a copy of the pointer. The caller can then read without holding the lock, and a reader
// replaced meanwhile lives until that read is done.
std::shared_ptr<IPackageReader> Reader() {
    std::lock_guard lock(ReaderMutex());
    return ReaderSlot();
}

std::string Root(TargetDirectory target) {
    switch (target) {
        case TargetDirectory::DataPath:
            return Engine::Application::DataPath();
        case TargetDirectory::PersistentDataPath:
            return Engine::Application::PersistentDataPath();
        case TargetDirectory::Cache:
            return Engine::Application::TemporaryCachePath();
        default:
            return {};
    }
}

// Package text as the platform's line reader gives it: each line followed by
// one line feed.
std::string PackageText(const std::vector<uint8_t>& bytes) {
    // Accepts LF, CR and CR LF as line ends and adds one to an unfinished last line: "a\r\nb"
    // becomes "a\nb\n". Output is thus at most one byte longer than the input, which the reserve
    // covers. Empty input gives empty text.
    std::string out;
    out.reserve(bytes.size() + 1);
    size_t i = 0, n = bytes.size();
    while (i < n) {
        size_t j = i;
        while (j < n && bytes[j] != '\n' && bytes[j] != '\r') ++j;
        out.append(reinterpret_cast<const char*>(bytes.data()) + i, j - i);
        out.push_back('\n');
        // Steps over the CR of a CR LF pair, so that the pair ends one line and does not add an
        // empty one.
        if (j < n && bytes[j] == '\r' && j + 1 < n && bytes[j + 1] == '\n') ++j;
        i = j + 1;
    }
    return out;
}

std::optional<std::vector<uint8_t>> ReadPackage(const std::string& full) {
    if (full.empty()) return std::nullopt;
    // One copy of the reader serves both attempts, even if another is installed between them.
    auto reader = Reader();
    if (auto bytes = reader->Read(full)) return bytes;
    // Second attempt with the package's file name replaced by "base.apk"; its failure is the final
    // answer.
    return reader->Read(FileUtility::GetFilePathInBaseApk(full));
}

std::optional<std::vector<uint8_t>> ReadLocal(const std::string& full) {
    if (full.empty()) return std::nullopt;
    auto text = engine::ReadFile(full);
    if (!text) return std::nullopt;
    return std::vector<uint8_t>(text->begin(), text->end());
}

// True means the call was refused and logged, so callers must return at once. The write flag
// chooses only the message.
bool RefuseStreaming(TargetDirectory target, bool write) {
    if (target != TargetDirectory::StreamingAssets) return false;
    Log::Error(write ? "You can't write to Streaming assets in runtime!"
                     : "You can't modify Streaming Assets in runtime!");
    return true;
}

// The result is always false, which lets callers log and fail in one return statement.
bool Failed(std::string_view what, const std::string& path, const std::string& why) {
    Log::ErrorFormat("{0} of {1} failed: {2}", what, path, why);
    return false;
}

// The folder a write goes into; false (after the log line) when there is none.
bool ParentOf(const std::string& full, fs::path& parent) {
    fs::path p(full);
    // A path ending in a slash names no file and is refused like an empty one. A bare "a.txt"
    // passes with an empty parent, so callers that use the parent must allow for that.
    if (full.empty() || !p.has_filename()) {
        Log::Error("Can't get parent directory of target path " + full);
        return false;
    }
    parent = p.parent_path();
    return true;
}

bool WriteWhole(const std::string& full, std::span<const uint8_t> bytes) {
    fs::path parent;
    // Called for its check and log line; the parent itself is not used further here.
    if (!ParentOf(full, parent)) return false;
    std::string error;
    if (!engine::WriteFileAtomic(
            full, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
            &error))
        return Failed("Writing", full, error);
    return true;
}

// With one thread, queued writes never overlap one another. The synchronous write methods do not
// pass through this pool and are not ordered against it.
rt::ThreadPool& Writers() {
    static rt::ThreadPool pool(1, "sdk-file-io");
    return pool;
}

}  // namespace

// A null reader restores the folder reader, so the slot is never empty and Reader's callers need
// no null check.
void FileUtility::SetPackageReader(std::shared_ptr<IPackageReader> reader) {
    std::lock_guard lock(ReaderMutex());
    ReaderSlot() = reader ? std::move(reader) : std::make_shared<FolderPackageReader>();
}

// Builds the full path for a target. Global paths are returned unchanged and unchecked; the others
// must stay inside their folder, or the refusal is logged and an empty string returned. Callers
// have to test for that empty string before touching the disk.
std::string FileUtility::GetGlobalPathToFile(std::string_view path, TargetDirectory target) {
    std::optional<std::string> joined;
    switch (target) {
        case TargetDirectory::Global:
            return std::string(path);
        case TargetDirectory::DataPath:
        case TargetDirectory::PersistentDataPath:
        case TargetDirectory::Cache:
            if (auto p = engine::SafeJoin(Root(target), path)) joined = p->string();
            break;
        case TargetDirectory::StreamingAssets:
            // The address lies inside a package and is no disk path, so it is joined as text:
            // "x.txt" gives the prefix, the data path and then "!/assets/x.txt".
            joined = LexicalJoin(
                std::string(kJarPrefix) + Engine::Application::DataPath() + "!/assets", path);
            break;
        default:
            // Only a number outside the enum's handled values gets here; unlike a refused path, it
            // is an exception.
            throw rt::ArgumentOutOfRangeException("targetDirectory");
    }
    if (!joined) {
        Log::ErrorFormat("The path '{0}' leaves its folder and is refused.", path);
        return {};
    }
    return *joined;
}

bool FileUtility::FileExists(std::string_view path, TargetDirectory target) {
    std::string full = GetGlobalPathToFile(path, target);
    if (full.empty()) return false;
    if (target == TargetDirectory::StreamingAssets) {
        auto reader = Reader();
        return reader->Exists(full) || reader->Exists(GetFilePathInBaseApk(full));
    }
    std::error_code ec;
    return fs::is_regular_file(full, ec);
}

bool FileUtility::DirectoryExists(std::string_view path, TargetDirectory target) {
    std::string full = GetGlobalPathToFile(path, target);
    std::error_code ec;
    return !full.empty() && fs::is_directory(full, ec);
}

std::optional<std::vector<uint8_t>> FileUtility::ReadBinaryFile(std::string_view path,
                                                                TargetDirectory target) {
    std::string full = GetGlobalPathToFile(path, target);
    return target == TargetDirectory::StreamingAssets ? ReadPackage(full) : ReadLocal(full);
}

std::optional<std::string> FileUtility::ReadTextFile(std::string_view path,
                                                     TargetDirectory target) {
    auto bytes = ReadBinaryFile(path, target);
    if (!bytes) return std::nullopt;
    // Package text leaves here with its line ends rewritten; disk text below keeps its own.
    if (target == TargetDirectory::StreamingAssets) return PackageText(*bytes);
    std::string text(bytes->begin(), bytes->end());
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);  // the byte-order mark
    return text;
}

bool FileUtility::WriteTextFile(std::string_view path, std::string_view text,
                                TargetDirectory target) {
    return WriteBinaryFile(
        path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), target);
}

bool FileUtility::WriteBinaryFile(std::string_view path, std::span<const uint8_t> bytes,
                                  TargetDirectory target) {
    if (RefuseStreaming(target, true)) return false;
    std::string full = GetGlobalPathToFile(path, target);
    // An empty Global path was not logged by the resolver, so it goes on to WriteWhole, whose
    // parent check logs it.
    if (full.empty() && target != TargetDirectory::Global) return false;  // refused, logged
    return WriteWhole(full, bytes);
}

void FileUtility::WriteTextFileAsync(std::string_view path, std::string text,
                                     TargetDirectory target, std::function<void(bool)> callback) {
    // The text is copied into a byte buffer that the queued job owns, so nothing the caller holds
    // has to outlive this call.
    WriteBinaryFileAsync(path, std::vector<uint8_t>(text.begin(), text.end()), target,
                         std::move(callback));
}

void FileUtility::WriteBinaryFileAsync(std::string_view path, std::vector<uint8_t> bytes,
                                       TargetDirectory target, std::function<void(bool)> callback) {
    // Refused calls return before anything is queued; the callback is called only for writes that
    // reach the worker.
    if (RefuseStreaming(target, true)) return;
    std::string full = GetGlobalPathToFile(path, target);
    if (full.empty() && target != TargetDirectory::Global) return;
    // The job owns the path, bytes and callback. The callback runs on the writer thread, so slow
    // work in it delays the writes queued behind it, and work for the main thread has to be handed
    // over.
    Writers().Post(
        [full = std::move(full), bytes = std::move(bytes), callback = std::move(callback)] {
            bool ok = WriteWhole(full, bytes);
            if (callback) callback(ok);
        });
}

bool FileUtility::MoveFile(std::string_view source, std::string_view destination,
                           TargetDirectory target) {
    if (RefuseStreaming(target, false)) return false;
    std::string from = GetGlobalPathToFile(source, target);
    std::string to = GetGlobalPathToFile(destination, target);
    if (from.empty() || to.empty()) return false;
    std::error_code ec;
    // Checked first because rename would replace an existing file. An occupied destination throws,
    // while the other failures here log and return false.
    if (fs::exists(to, ec)) throw rt::IOException("Cannot move file to the occupied path.");
    fs::path parent;
    if (!ParentOf(to, parent)) return false;
    // A relative Global destination such as "b.txt" has no parent part, hence no folder to create.
    if (!parent.empty()) {
        fs::create_directories(parent, ec);
        if (ec) return Failed("Creating the folder", parent.string(), ec.message());
    }
    // A rename cannot move a file to another file system on POSIX; that ends as a logged failure
    // with the source still in place.
    fs::rename(from, to, ec);
    if (ec) return Failed("Moving", from, ec.message());
    return true;
}

bool FileUtility::DeleteFile(std::string_view path, TargetDirectory target) {
    if (RefuseStreaming(target, false)) return false;
    std::string full = GetGlobalPathToFile(path, target);
    if (full.empty()) return false;
    std::error_code ec;
    // A file that is already gone counts as deleted, so repeating the call succeeds without a log
    // line.
    if (!fs::is_regular_file(full, ec)) return true;
    fs::remove(full, ec);
    return ec ? Failed("Deleting", full, ec.message()) : true;
}

bool FileUtility::CreateDirectory(std::string_view path, TargetDirectory target) {
    if (RefuseStreaming(target, false)) return false;
    std::string full = GetGlobalPathToFile(path, target);
    if (full.empty()) return false;
    std::error_code ec;
    // A folder that already exists is no error, and missing parents are created too.
    fs::create_directories(full, ec);
    return ec ? Failed("Creating the folder", full, ec.message()) : true;
}

bool FileUtility::DeleteDirectory(std::string_view path, TargetDirectory target) {
    if (RefuseStreaming(target, false)) return false;
    std::string full = GetGlobalPathToFile(path, target);
    if (full.empty()) return false;
    std::error_code ec;
    // As with files, a missing folder counts as deleted. Otherwise remove_all below takes the
    // folder with its whole content.
    if (!fs::is_directory(full, ec)) return true;
    fs::remove_all(full, ec);
    return ec ? Failed("Deleting the folder", full, ec.message()) : true;
}

bool FileUtility::IsSafeFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative, fall
    // below 0x20 and be refused. Both kinds of slash are rejected on every platform.
    for (char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

// Applies IsSafeFileName to each part between slashes. An empty part fails, so leading, doubled
// and trailing slashes are refused, whereas LexicalJoin drops the last two. The loop runs while i
// equals the size in order to see the empty part after the final slash of "a/".
bool FileUtility::IsSafeRelativePath(std::string_view path) {
    if (path.empty()) return false;
    for (size_t i = 0; i <= path.size();) {
        size_t j = std::min(path.find('/', i), path.size());
        if (!IsSafeFileName(path.substr(i, j - i))) return false;
        i = j + 1;
    }
    return true;
}

// Replaces slashes, backslashes, their percent-encoded forms and control bytes with "_". In
// "a%2Fb" the three bytes from "%" become one underscore, giving "a_b"; other percent sequences
// stay as they are.
std::string FileUtility::CleanFileNamePart(std::string_view text) {
    constexpr size_t kMaxBytes = 120;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%' && i + 2 < text.size() && text[i + 1] == '2' &&
            (text[i + 2] == 'F' || text[i + 2] == 'f')) {
            out += '_';
            i += 2;
        } else if (c == '%' && i + 2 < text.size() && text[i + 1] == '5' &&
                   (text[i + 2] == 'C' || text[i + 2] == 'c')) {
            out += '_';
            i += 2;
        } else if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
            out += '_';
        } else {
            out += c;
        }
    }
    // Cuts to 120 bytes without splitting a character. If a three-byte character fills bytes 119
    // to 121, out[120] is a continuation byte, so cut steps back to 119 and the character is
    // dropped whole.
    if (out.size() > kMaxBytes) {
        size_t cut = kMaxBytes;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

// Joins the non-empty parts, adding a slash unless the part has one: "a", "", "b/", "c" gives
// "a/b/c". The test looks at the position, not at what follows, so "a" with an empty last part
// gives "a/".
std::string FileUtility::CombinePath(std::span<const std::string_view> parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].empty()) continue;
        out += parts[i];
        if (i + 1 < parts.size() && parts[i].back() != '/') out += '/';
    }
    return out;
}

std::string FileUtility::FixPathFileProtocol(std::string_view path) {
    // A path that already contains a scheme is returned unchanged, so a second call adds no second
    // prefix.
    if (path.find("://") != std::string_view::npos) return std::string(path);
    return std::string(FileProtocol) + std::string(path);
}

// Rewrites each path part of the form name.apk to "base.apk" and copies the rest. In
// "/app/game.apk!/a" the run from index 5 ends at the "!", index 13; stepping back finds ".apk" at
// 9, so "base" replaces "game" and the result is "/app/base.apk!/a". A name with another
// character, such as "-", before ".apk" stays unchanged.
std::string FileUtility::GetFilePathInBaseApk(std::string_view path) {
    auto nameChar = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '.';
    };
    std::string out;
    size_t i = 0;
    while (i < path.size()) {
        if (i > 0 && path[i - 1] == '/') {
            // The longest run of name characters here that ".apk" follows.
            size_t runEnd = i;
            while (runEnd < path.size() && nameChar(path[runEnd])) ++runEnd;
            size_t match = std::string_view::npos;
            // Searching back from the end is needed because the run also takes in dots and so
            // swallows ".apk" itself. It finds the last match: "a.apk.apk" becomes "base.apk".
            for (size_t q = runEnd; q + 1 > i; --q) {
                if (path.substr(q, 4) == ".apk") {
                    match = q;
                    break;
                }
                if (q == i) break;
            }
            if (match != std::string_view::npos) {
                out += "base";
                i = match;
                out += path[i++];  // the '.' of ".apk"; the name part is consumed
                continue;
            }
        }
        out += path[i++];
    }
    return out;
}

int32_t FileUtility::GetHResultFromErrorCode(int32_t code) {
    // Keeps the low 16 bits and sets the fixed upper half, so 2 becomes 0x80070002. The OR is done
    // unsigned because the top bit is set; the int32_t result is therefore negative.
    return int32_t(uint32_t(code & 0xFFFF) | 0x80070000u);
}

int32_t FileUtility::GetErrorCodeFromHresult(int32_t hresult) {
    // Reverses the conversion above for codes up to 0xFFFF: 0x80070002 gives 2. The upper half is
    // discarded without being checked.
    return hresult & 0xFFFF;
}

}  // namespace Quorvane::Utility
