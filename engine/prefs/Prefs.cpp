/*
 * Keeps typed key-value preferences in memory and stores them in an SQLite file. A PrefsStore
 * loads the whole table when constructed; reads and sets then touch only the map, while dirty_ and
 * clearAll_ record what Save must write in one transaction. When the file cannot be used, db_
 * stays null and the store works on in memory. The public methods take mutex_, and the private
 * helpers count on it being held. Prefs forwards static calls to one current store, which Open and
 * Close swap under a separate mutex.
 */
#include "engine/prefs/Prefs.h"

#include "engine/core/Debug.h"

#include <sqlite3.h>

#include <system_error>
#include <utility>
#include <vector>

namespace engine {
namespace {

// SaveLocked writes Value's index() as the kind and Load reads it back through these numbers, so
// they must match the order of Value's alternatives. Changing either would misread files already
// stored.
enum Kind { KindInt = 0, KindFloat = 1, KindString = 2 };

void Report(const std::string& message) {
    Debug::LogError(message);
}

// Owns one prepared statement; keys and values are always bound, never
// spliced into the SQL text.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    }
    // Finalizing a null statement does nothing, so a failed prepare needs no special case.
    ~Statement() { sqlite3_finalize(stmt_); }
    bool Ok() const { return rc_ == SQLITE_OK && stmt_; }
    int Code() const { return rc_; }
    sqlite3_stmt* Get() { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

int Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Joins the general text for the code with the connection's own message, unless both say the same.
std::string Describe(sqlite3* db, int rc) {
    std::string text = sqlite3_errstr(rc);
    if (db) {
        const char* msg = sqlite3_errmsg(db);
        if (msg && text != msg) text += std::string(" (") + msg + ")";
    }
    return text;
}

}  // namespace

// Has no file: the values live in memory only, and Prefs uses such a store until Open is called
// and again after Close.
PrefsStore::PrefsStore() = default;

PrefsStore::PrefsStore(std::filesystem::path file, PrefsOptions options)
    : file_(std::move(file)), options_(options) {
    std::lock_guard lock(mutex_);
    std::error_code ec;
    if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
    // A file that is already there is opened read-only until its tables show
    // it is ours, so a stranger's database is never written.
    const bool existed = std::filesystem::exists(file_, ec) || ec;
    // An error from exists() counts as existing, so a file that could not be examined is not
    // created.
    if (existed) {
        if (!Open(SQLITE_OPEN_READONLY)) return;
        const bool ours = IsOurs();
        CloseLocked();
        if (!ours) return;
    }
    // Without the create flag for an existing file, one that vanished since the check makes the
    // open fail instead of coming back empty.
    if (!Open(SQLITE_OPEN_READWRITE | (existed ? 0 : SQLITE_OPEN_CREATE))) return;
    // Closing sets db_ to null, which turns the store into a memory-only one.
    if (!Load()) CloseLocked();
}

bool PrefsStore::Open(int flags) {
    int rc = sqlite3_open_v2(file_.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        Fail("cannot open preferences file '" + file_.string() + "': " + Describe(db_, rc) +
             "; running with defaults, changes stay in memory");
        // SQLite hands out a handle even when the open fails.
        CloseLocked();
        return false;
    }
    // Lets SQLite wait this long for another process's lock before it reports busy.
    sqlite3_busy_timeout(db_, options_.busyTimeoutMs);
    sqlite3_extended_result_codes(db_, 1);
    return true;
}

std::string PrefsStore::Unusable(const std::string& what, int rc) {
    // Extended result codes are on, so the basic code is in the low byte: SQLITE_BUSY_SNAPSHOT is
    // 517, and 517 & 0xff is 5, SQLITE_BUSY.
    std::string reason = (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED
                             ? "it is locked by another process"
                             : Describe(db_, rc);
    return "preferences file '" + file_.string() + "' cannot be used (" + what + ": " + reason +
           "); running with defaults, changes stay in memory";
}

// Ours: an empty database, or one whose only table is prefs with our columns.
bool PrefsStore::IsOurs() {
    std::vector<std::string> tables;
    {
        Statement list(db_, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        if (!list.Ok()) {
            Fail(Unusable("read", list.Code()));
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(list.Get())) == SQLITE_ROW) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(list.Get(), 0));
            tables.emplace_back(t ? t : "");
        }
        if (rc != SQLITE_DONE) {
            Fail(Unusable("read", rc));
            return false;
        }
    }
    // A database without tables is accepted; Load creates prefs in it.
    if (tables.empty()) return true;
    std::vector<std::string> columns;
    if (tables.size() == 1 && tables[0] == "prefs") {
        Statement info(db_, "SELECT name FROM pragma_table_info('prefs') ORDER BY cid");
        while (info.Ok() && sqlite3_step(info.Get()) == SQLITE_ROW) {
            const auto* c = reinterpret_cast<const char*>(sqlite3_column_text(info.Get(), 0));
            columns.emplace_back(c ? c : "");
        }
        // The names must match in this order too, as cid is the column's position in the table.
        if (columns == std::vector<std::string>{"key", "kind", "value"}) return true;
    }
    std::string names;
    for (const auto& t : tables) names += (names.empty() ? "" : ", ") + t;
    Fail("preferences file '" + file_.string() +
         "' holds a database that is not a preferences store (tables: " + names +
         "); it is left untouched, running with defaults, changes stay in memory");
    return false;
}

PrefsStore::~PrefsStore() {
    Close();
}

void PrefsStore::Fail(std::string message) {
    // Kept for LastError as well as logged; the next successful save that writes something clears
    // it.
    lastError_ = std::move(message);
    Report(lastError_);
}

// Reads the file before anything is written to it, so a file that is not a
// database, or one another process holds, is left exactly as it was.
bool PrefsStore::Load() {
    auto unusable = [&](const std::string& what, int rc) {
        Fail(Unusable(what, rc));
        return false;
    };
    {
        // Opening does not yet read the file, so one that is not a database shows up at this first
        // query. The block ends the statement before the journal mode changes, which SQLite
        // refuses while a read is open.
        Statement probe(db_, "SELECT count(*) FROM sqlite_master");
        if (!probe.Ok()) return unusable("read", probe.Code());
        int rc = sqlite3_step(probe.Get());
        if (rc != SQLITE_ROW) return unusable("read", rc);
    }
    int rc = Exec(db_, "PRAGMA journal_mode=WAL");
    if (rc != SQLITE_OK) return unusable("journal", rc);
    // With FULL, each commit in WAL mode is synced to disk before it returns.
    rc = Exec(db_, "PRAGMA synchronous=FULL");
    if (rc != SQLITE_OK) return unusable("sync", rc);
    rc = Exec(db_,
              "CREATE TABLE IF NOT EXISTS prefs ("
              "key TEXT PRIMARY KEY NOT NULL, "
              "kind INTEGER NOT NULL CHECK (kind IN (0, 1, 2)), "
              "value)");
    if (rc != SQLITE_OK) return unusable("schema", rc);
    Statement select(db_, "SELECT key, kind, value FROM prefs");
    if (!select.Ok()) return unusable("read", select.Code());
    // Rows gather in a local map, so a read that fails halfway leaves values_ as it was.
    std::map<std::string, Value, std::less<>> loaded;
    while ((rc = sqlite3_step(select.Get())) == SQLITE_ROW) {
        auto* s = select.Get();
        const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        // The byte count is asked for after the text, so it fits the UTF-8 form, and it keeps a
        // key with a NUL inside whole.
        std::string key(k ? k : "", size_t(sqlite3_column_bytes(s, 0)));
        switch (sqlite3_column_int(s, 1)) {
            case KindInt:
                loaded[key] = int32_t(sqlite3_column_int64(s, 2));
                break;
            case KindFloat:
                loaded[key] = float(sqlite3_column_double(s, 2));
                break;
            // Only kind 2 should get here, as the table's CHECK admits just 0, 1 and 2.
            default: {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
                loaded[key] = std::string(t ? t : "", size_t(sqlite3_column_bytes(s, 2)));
            }
        }
    }
    if (rc != SQLITE_DONE) return unusable("read", rc);
    // Sets made before loading finished (none today) win over stored values.
    for (auto& [k, v] : values_) loaded[k] = v;
    values_ = std::move(loaded);
    return true;
}

// The caller holds mutex_. Without a file the answer is false; with nothing pending it is true and
// the file is not touched.
bool PrefsStore::SaveLocked() {
    if (!db_) return false;
    if (!clearAll_ && dirty_.empty()) return true;
    auto fail = [&](const char* what, int rc) {
        // Undoes the delete and the rows written so far. dirty_ and clearAll_ are not cleared on
        // this path, so the next save tries the same changes again.
        Exec(db_, "ROLLBACK");
        std::string reason = (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED
                                 ? "the file is locked by another process"
                                 : Describe(db_, rc);
        Fail("saving preferences to '" + file_.string() + "' failed (" + what + ": " + reason +
             "); the stored values are unchanged and the changes stay pending");
        return false;
    };
    // IMMEDIATE takes the write lock at once, so a competing writer is noticed before any row
    // changes. If this fails no transaction has begun, hence the return without a rollback.
    int rc = Exec(db_, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) {
        std::string reason = (rc & 0xff) == SQLITE_BUSY ? "the file is locked by another process"
                                                        : Describe(db_, rc);
        Fail("saving preferences to '" + file_.string() + "' failed (" + reason +
             "); the stored values are unchanged and the changes stay pending");
        return false;
    }
    // The delete must come before the keys. After DeleteAll and then SetInt("a", 1), the table is
    // emptied and row "a" is inserted; the other way round, "a" would be lost.
    if (clearAll_) {
        rc = Exec(db_, "DELETE FROM prefs");
        if (rc != SQLITE_OK) return fail("delete all", rc);
    }
    Statement upsert(db_,
                     "INSERT INTO prefs (key, kind, value) VALUES (?1, ?2, ?3) "
                     "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value");
    Statement remove(db_, "DELETE FROM prefs WHERE key = ?1");
    if (!upsert.Ok()) return fail("prepare", upsert.Code());
    if (!remove.Ok()) return fail("prepare", remove.Code());
    for (const auto& key : dirty_) {
        auto it = values_.find(key);
        // A dirty key that is no longer in values_ was deleted, so its row goes; otherwise the row
        // is inserted or updated.
        sqlite3_stmt* s = it == values_.end() ? remove.Get() : upsert.Get();
        // Both statements are reused for many keys, and SQLite refuses new bindings on a statement
        // that has been stepped and not reset.
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        sqlite3_bind_text(s, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
        if (it != values_.end()) {
            const Value& v = it->second;
            sqlite3_bind_int(s, 2, int(v.index()));
            if (auto* i = std::get_if<int32_t>(&v))
                sqlite3_bind_int64(s, 3, *i);
            else if (auto* f = std::get_if<float>(&v))
                sqlite3_bind_double(s, 3, double(*f));
            else {
                const auto& str = std::get<std::string>(v);
                sqlite3_bind_text(s, 3, str.data(), int(str.size()), SQLITE_TRANSIENT);
            }
        }
        rc = sqlite3_step(s);
        if (rc != SQLITE_DONE) return fail("write", rc);
    }
    rc = Exec(db_, "COMMIT");
    if (rc != SQLITE_OK) return fail("commit", rc);
    // The pending marks go only after the commit has succeeded; clearing them earlier would lose
    // changes when it fails.
    dirty_.clear();
    clearAll_ = false;
    lastError_.clear();
    return true;
}

void PrefsStore::CloseLocked() {
    if (db_) sqlite3_close_v2(db_);
    // The null handle makes a second close harmless and tells SaveLocked and IsPersistent that
    // there is no file.
    db_ = nullptr;
}

bool PrefsStore::Save() {
    std::lock_guard lock(mutex_);
    return SaveLocked();
}

// A failed save does not stop the close; its reason stays in LastError. The values remain readable
// afterwards, and a second call, as from the destructor, finds nothing to do.
void PrefsStore::Close() {
    std::lock_guard lock(mutex_);
    SaveLocked();
    CloseLocked();
}

bool PrefsStore::IsPersistent() const {
    std::lock_guard lock(mutex_);
    return db_ != nullptr;
}

std::string PrefsStore::LastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

bool PrefsStore::HasPendingChanges() const {
    std::lock_guard lock(mutex_);
    return clearAll_ || !dirty_.empty();
}

void PrefsStore::Set(std::string_view key, Value v) {
    std::lock_guard lock(mutex_);
    // The map's transparent comparison looks up the string_view directly, without building a
    // std::string.
    auto it = values_.find(key);
    if (it == values_.end())
        values_.emplace(std::string(key), std::move(v));
    else
        it->second = std::move(v);
    // The key is marked even if the value did not change. The set holds it once, so ten sets of
    // one key cost one row at the next save.
    if (dirty_.find(key) == dirty_.end()) dirty_.emplace(key);
}

// A key holding a value of another kind reads as the default, as the engine does.
int32_t PrefsStore::GetInt(std::string_view key, int32_t defaultValue) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    // get_if gives null for another kind: after SetFloat("x", 1.5), GetInt("x", 7) returns 7.
    auto* v = std::get_if<int32_t>(&it->second);
    return v ? *v : defaultValue;
}

float PrefsStore::GetFloat(std::string_view key, float defaultValue) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    auto* v = std::get_if<float>(&it->second);
    return v ? *v : defaultValue;
}

std::string PrefsStore::GetString(std::string_view key, std::string_view defaultValue) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::string(defaultValue);
    auto* v = std::get_if<std::string>(&it->second);
    return v ? *v : std::string(defaultValue);
}

void PrefsStore::SetInt(std::string_view key, int32_t value) {
    Set(key, value);
}
void PrefsStore::SetFloat(std::string_view key, float value) {
    Set(key, value);
}
void PrefsStore::SetString(std::string_view key, std::string_view value) {
    // The conversion is spelled out because a string_view does not turn into a std::string by
    // itself.
    Set(key, std::string(value));
}

// True for a value of any kind, so a key can exist while a getter of another kind still returns
// its default.
bool PrefsStore::HasKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return values_.find(key) != values_.end();
}

void PrefsStore::DeleteKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    // Deleting an absent key leaves nothing new to save.
    if (it == values_.end()) return;
    values_.erase(it);
    // Marked after the erase; a dirty key without a value is what SaveLocked reads as a delete.
    if (dirty_.find(key) == dirty_.end()) dirty_.emplace(key);
}

void PrefsStore::DeleteAll() {
    std::lock_guard lock(mutex_);
    values_.clear();
    // Earlier marks are covered by the full delete that clearAll_ asks for. Keys set from now on
    // are marked again and written after it.
    dirty_.clear();
    clearAll_ = true;
}

// ---- the process-wide front ---------------------------------------------

namespace {
std::mutex& FrontMutex() {
    static std::mutex m;
    return m;
}
// Callers must hold FrontMutex while they use the reference, since Open and Close replace the
// pointer behind it.
std::shared_ptr<PrefsStore>& Current() {
    static std::shared_ptr<PrefsStore> store = std::make_shared<PrefsStore>();
    return store;
}
}  // namespace

// Returns a shared pointer by value, so a store that another thread swaps out lives until the call
// using it has ended.
std::shared_ptr<PrefsStore> Prefs::Store() {
    std::lock_guard lock(FrontMutex());
    return Current();
}

void Prefs::Open(const std::filesystem::path& file, PrefsOptions options) {
    // Built before FrontMutex is taken, so other threads can use the current store while the file
    // is being opened and loaded.
    auto next = std::make_shared<PrefsStore>(file, options);
    std::shared_ptr<PrefsStore> old;
    {
        std::lock_guard lock(FrontMutex());
        old = std::exchange(Current(), std::move(next));
    }
    // Saving may wait for the disk or for another process's lock, so it happens after FrontMutex
    // is released.
    old->Close();
}

void Prefs::Close() {
    std::shared_ptr<PrefsStore> old;
    {
        std::lock_guard lock(FrontMutex());
        // An empty memory-only store takes over, so later calls still work and read their
        // defaults.
        old = std::exchange(Current(), std::make_shared<PrefsStore>());
    }
    old->Close();
}

// This and the calls below fetch the store afresh each time, and the temporary pointer keeps it
// alive to the end of the statement.
int32_t Prefs::GetInt(std::string_view key, int32_t d) {
    return Store()->GetInt(key, d);
}
void Prefs::SetInt(std::string_view key, int32_t v) {
    Store()->SetInt(key, v);
}
float Prefs::GetFloat(std::string_view key, float d) {
    return Store()->GetFloat(key, d);
}
void Prefs::SetFloat(std::string_view key, float v) {
    Store()->SetFloat(key, v);
}
std::string Prefs::GetString(std::string_view key, std::string_view d) {
    return Store()->GetString(key, d);
}
void Prefs::SetString(std::string_view key, std::string_view v) {
    Store()->SetString(key, v);
}
bool Prefs::HasKey(std::string_view key) {
    return Store()->HasKey(key);
}
void Prefs::DeleteKey(std::string_view key) {
    Store()->DeleteKey(key);
}
void Prefs::DeleteAll() {
    Store()->DeleteAll();
}
// False as well when the current store has no file, as before the first Open.
bool Prefs::Save() {
    return Store()->Save();
}

}  // namespace engine
