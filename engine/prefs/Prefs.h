#pragma once
// Player preferences: small typed values by key, kept in memory and written
// to one SQLite table by Save() (and when the store closes). A file that
// cannot be used (not a database, locked, unreadable, another program's
// database) is reported and the run goes on with defaults in memory; such a
// file is never written to.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;

namespace engine {

struct PrefsOptions {
    // How long a read or write waits for another process's lock before the
    // store gives up and reports it.
    int busyTimeoutMs = 100;
};

class PrefsStore {
public:
    // A store that lives in memory only.
    PrefsStore();
    // Opens (or creates) the preferences file and reads what it holds.
    explicit PrefsStore(std::filesystem::path file, PrefsOptions options = {});
    // Saves pending changes, then closes the file.
    ~PrefsStore();
    PrefsStore(const PrefsStore&) = delete;
    PrefsStore& operator=(const PrefsStore&) = delete;

    int32_t GetInt(std::string_view key, int32_t defaultValue = 0) const;
    void SetInt(std::string_view key, int32_t value);
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    void SetFloat(std::string_view key, float value);
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
    void SetString(std::string_view key, std::string_view value);
    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Writes every change since the last successful save in one transaction.
    // False when nothing could be written (memory-only store, lock, I/O
    // error); the changes stay pending and the file keeps its old content.
    bool Save();
    // Saves, then releases the file; later sets stay in memory.
    void Close();

    // True while the store is backed by a file it could read.
    bool IsPersistent() const;
    const std::filesystem::path& File() const { return file_; }
    // Why the store is not persistent, or why the last save failed.
    std::string LastError() const;
    bool HasPendingChanges() const;

private:
    using Value = std::variant<int32_t, float, std::string>;
    void Fail(std::string message);
    bool Open(int flags);
    bool IsOurs();
    std::string Unusable(const std::string& what, int rc);
    bool Load();
    bool SaveLocked();
    void Set(std::string_view key, Value v);
    void CloseLocked();

    mutable std::mutex mutex_;
    std::filesystem::path file_;
    PrefsOptions options_;
    sqlite3* db_ = nullptr;
    std::map<std::string, Value, std::less<>> values_;
    std::set<std::string, std::less<>> dirty_;  // set or deleted since the last save
    bool clearAll_ = false;
    std::string lastError_;
};

// The process-wide preferences, as the engine offers them. Until Open() is
// called they live in memory only.
class Prefs {
public:
    static int32_t GetInt(std::string_view key, int32_t defaultValue = 0);
    static void SetInt(std::string_view key, int32_t value);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static void SetFloat(std::string_view key, float value);
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});
    static void SetString(std::string_view key, std::string_view value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    static bool Save();

    // Replaces the current store (which is saved and closed) with one on `file`.
    static void Open(const std::filesystem::path& file, PrefsOptions options = {});
    // Saves and closes the current store; a fresh memory-only store follows.
    static void Close();
    static std::shared_ptr<PrefsStore> Store();
};

}  // namespace engine
