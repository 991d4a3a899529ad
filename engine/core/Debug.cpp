/*
 * Funnels log calls into Debug::Write, which appends an entry to each live LogCapture and then
 * decides whether the text also goes to stderr. One mutex guards the list of captures and the
 * entries inside them, so threads may log while a test reads. The two on/off switches are atomics
 * outside that mutex. Exceptions are turned into text first and take the same path.
 */
#include "engine/core/Debug.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>

#include "engine/core/Object.h"

namespace engine {

namespace {
// A function-local static is built on first use, so code that logs during static initialisation
// still finds a working mutex.
std::mutex& LogMutex() {
    static std::mutex m;
    return m;
}
// Touch the list only with LogMutex held. It holds plain pointers; captures add and remove
// themselves.
std::vector<LogCapture*>& Captures() {
    static std::vector<LogCapture*> c;
    return c;
}
std::atomic<bool> g_enabled{true};
std::atomic<bool> g_debugOutput{std::getenv("WRECKWAY_DEBUG_LOG") != nullptr};

std::string Demangle(const char* name) {
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter. If it fails, the
    // raw name is used.
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                               std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(name);
}
}  // namespace

void Debug::Write(LogType type, std::string_view message, const Object* context) {
    if (!g_enabled.load(std::memory_order_relaxed)) return;
    // The name is fetched before the lock is taken, so no Object code runs while the mutex is
    // held.
    std::string ctx = context ? context->Name() : std::string();
    std::lock_guard lock(LogMutex());
    // Without captures the text is echoed; with some, only if at least one of them asked for echo.
    bool echo = Captures().empty();
    for (LogCapture* c : Captures()) {
        c->entries_.push_back(LogEntry{type, std::string(message), ctx});
        echo = echo || c->echo_;
    }
    // This comes after the recording loop, so captures get debug entries even when stderr does
    // not.
    if (type == LogType::Debug && !g_debugOutput.load(std::memory_order_relaxed)) echo = false;
    if (echo) {
        // A string_view need not end in a null character, so the length is passed explicitly.
        std::fwrite(message.data(), 1, message.size(), stderr);
        std::fputc('\n', stderr);
    }
}

void Debug::Log(std::string_view m, const Object* c) {
    Write(LogType::Log, m, c);
}
void Debug::LogWarning(std::string_view m, const Object* c) {
    Write(LogType::Warning, m, c);
}
void Debug::LogError(std::string_view m, const Object* c) {
    Write(LogType::Error, m, c);
}
void Debug::LogDebug(std::string_view m, const Object* c) {
    Write(LogType::Debug, m, c);
}

// A null component, or one whose TryGetObject gives null, is logged without a context name.
static const Object* OwnerOf(const Component* c) {
    return c ? c->TryGetObject() : nullptr;
}
void Debug::Log(std::string_view m, const Component* c) {
    Write(LogType::Log, m, OwnerOf(c));
}
void Debug::LogWarning(std::string_view m, const Component* c) {
    Write(LogType::Warning, m, OwnerOf(c));
}
void Debug::LogError(std::string_view m, const Component* c) {
    Write(LogType::Error, m, OwnerOf(c));
}

void Debug::LogException(const std::exception& e, const Object* context) {
    // typeid on a reference to a polymorphic type gives the thrown type, so a runtime_error("x")
    // reads "std::runtime_error: x" even though e is a std::exception.
    Write(LogType::Exception, Demangle(typeid(e).name()) + ": " + e.what(), context);
}

void Debug::LogException(std::exception_ptr e, const Object* context) {
    if (!e) return;
    try {
        // Rethrowing is the way to get at the object behind an exception_ptr; anything not derived
        // from std::exception has no text to show.
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        LogException(ex, context);
    } catch (...) {
        Write(LogType::Exception, "unknown exception", context);
    }
}

void Debug::SetEnabled(bool enabled) {
    g_enabled.store(enabled);
}
bool Debug::IsEnabled() {
    return g_enabled.load();
}
void Debug::SetDebugOutput(bool on) {
    g_debugOutput.store(on);
}
bool Debug::DebugOutput() {
    return g_debugOutput.load();
}

namespace detail {
void LogCurrentException(const Object* context) noexcept {
    try {
        Debug::LogException(std::current_exception(), context);
    } catch (...) {
        // Logging must never throw out of a callback guard.
    }
}
}  // namespace detail

LogCapture::LogCapture(bool echo) : echo_(echo) {
    std::lock_guard lock(LogMutex());
    // The list keeps this address, so a capture must stay where it was built.
    Captures().push_back(this);
}

LogCapture::~LogCapture() {
    // Once this lock is held no Write is using the capture, and none finds it afterwards. Captures
    // may end in any order.
    std::lock_guard lock(LogMutex());
    auto& c = Captures();
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

std::vector<LogEntry> LogCapture::Entries() const {
    std::lock_guard lock(LogMutex());
    // The copy is made before the lock is released, so the caller's list stays fixed while others
    // log.
    return entries_;
}

size_t LogCapture::Count() const {
    std::lock_guard lock(LogMutex());
    return entries_.size();
}

size_t LogCapture::Count(LogType type) const {
    std::lock_guard lock(LogMutex());
    return size_t(std::count_if(entries_.begin(), entries_.end(),
                                [&](const LogEntry& e) { return e.type == type; }));
}

// The search is case-sensitive, and an empty text matches as soon as one entry exists.
bool LogCapture::Contains(std::string_view text) const {
    std::lock_guard lock(LogMutex());
    for (const auto& e : entries_)
        if (e.message.find(text) != std::string::npos) return true;
    return false;
}

bool LogCapture::Contains(LogType type, std::string_view text) const {
    std::lock_guard lock(LogMutex());
    for (const auto& e : entries_)
        if (e.type == type && e.message.find(text) != std::string::npos) return true;
    return false;
}

void LogCapture::Clear() {
    std::lock_guard lock(LogMutex());
    entries_.clear();
}

}  // namespace engine
