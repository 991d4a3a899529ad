#pragma once
// The engine log: info, warning, error and exception entries with an optional
// context object, written to stderr and recordable by tests.

#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class Object;
class Component;

// Debug entries are recorded like the others but written out only when asked
// for: lines a developer wants now and then, not on every run.
enum class LogType { Log, Warning, Error, Exception, Debug };

struct LogEntry {
    LogType type = LogType::Log;
    std::string message;
    std::string context;  // name of the context object, empty without one
};

class Debug {
public:
    static void Log(std::string_view message, const Object* context = nullptr);
    static void LogWarning(std::string_view message, const Object* context = nullptr);
    static void LogError(std::string_view message, const Object* context = nullptr);
    static void LogDebug(std::string_view message, const Object* context = nullptr);
    static void LogException(const std::exception& e, const Object* context = nullptr);
    static void LogException(std::exception_ptr e, const Object* context = nullptr);

    static void Log(std::string_view message, const Component* context);
    static void LogWarning(std::string_view message, const Component* context);
    static void LogError(std::string_view message, const Component* context);

    // Off: nothing is written or recorded.
    static void SetEnabled(bool enabled);
    static bool IsEnabled();
    // Whether debug entries reach stderr (off unless WRECKWAY_DEBUG_LOG is set).
    static void SetDebugOutput(bool on);
    static bool DebugOutput();

    static void Write(LogType type, std::string_view message, const Object* context);
};

// Records every entry logged on any thread while it is alive; by default the
// entries are not echoed to stderr. Captures nest: each live one records.
class LogCapture {
public:
    explicit LogCapture(bool echo = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> Entries() const;
    size_t Count() const;
    size_t Count(LogType type) const;
    // True when some entry (of that type, if given) contains the text.
    bool Contains(std::string_view text) const;
    bool Contains(LogType type, std::string_view text) const;
    void Clear();

private:
    friend class Debug;
    bool echo_;
    std::vector<LogEntry> entries_;  // guarded by the log's mutex
};

namespace detail {
// Logs the exception being handled; call only inside a catch block.
void LogCurrentException(const Object* context) noexcept;
}  // namespace detail

// Runs fn, logging and swallowing anything it throws, as every engine
// callback is run.
template <class F>
void Guarded(const Object* context, F&& fn) noexcept {
    try {
        std::forward<F>(fn)();
    } catch (...) {
        detail::LogCurrentException(context);
    }
}

}  // namespace engine
