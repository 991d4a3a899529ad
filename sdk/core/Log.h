/*
 * Routes log calls of three severities to one lazily created logger, or to the engine's log when
 * Instance() gives null. The public overloads are generated by a macro and differ only in how they
 * fill in priority and context; plain messages then pass through Emit and formatted ones through
 * EmitFormat. Both hand the work to the logger, which gets the caller's location along with the
 * message or format text. Display queries take the same route to the logger but write nothing.
 */
#pragma once
// The static front of the filtered logger. Every call captures its caller's
// source location (by the default argument of the message's type), so the
// categories name the method that logged.
//
//   Log::Info("text");                 Log::Warning(value, priority, context);
//   Log::Error([&] { return Build(); });   // built only when some output shows it
//   Log::InfoFormat("{0} of {1}", a, b);   Log::ErrorFormat(priority, context, "{0}", a);
//   Log::WarningFormat("{0}{1}{2}{3}", a, b, c, d);   // more than three: the array form

#include <atomic>
#include <concepts>
#include <memory>
#include <source_location>
#include <span>

#include "sdk/core/FilteredLogger/Logger.h"

namespace Quorvane {

// Holds only static members, so the logger pointer and the construction flag are shared by the
// whole process.
struct Log {
private:
    // Values (one to three are carried as they are; more, like the
    // platform's params array, as the array form), or one span of arguments.
    template <class... A>
    static constexpr bool IsArgSpan =
        sizeof...(A) == 1 &&
        (std::is_convertible_v<const A&, std::span<const rt::FormatArg>> && ...);
    // At least one argument is required, and each must be convertible to a FormatArg unless the
    // only one is a span of them. Calls that fail this drop out of overload resolution and are not
    // errors inside the body.
    template <class... A>
    static constexpr bool FormatArgs = IsArgSpan<A...> ||
                                       (sizeof...(A) >= 1 &&
                                        (std::is_constructible_v<rt::FormatArg, const A&> && ...));

public:
    using Severity = FilteredLogger::Severity;
    using LogMessage = FilteredLogger::LogMessage;
    using MessageBuilder = FilteredLogger::MessageBuilder;
    using LogFormatText = FilteredLogger::LogFormatText;
    using MessageArgs = FilteredLogger::MessageArgs;
    using ILoggerOutputConfig = FilteredLogger::Config::ILoggerOutputConfig;

    // False only while the front is creating its logger.
    static bool IsCreated() { return !constructing_.load(std::memory_order_acquire); }
    // The one logger; created on first use. Null only for calls made on the
    // creating thread while it is being created.
    static FilteredLogger::Logger* Instance() {
        // The usual path is this one load, without a lock. A null seen here may be out of date by
        // the time Create runs, which is why Create looks again under its mutex.
        auto* l = instance_.load(std::memory_order_acquire);
        return l ? l : Create();
    }

    static bool AutogenerateCategories();
    static void SetAutogenerateCategories(bool value);
    // The default argument is evaluated at the call site, so the location is that of the code
    // adding the config.
    static void AddConfig(std::shared_ptr<ILoggerOutputConfig> config,
                          std::source_location caller = std::source_location::current());
    static void RemoveConfig(const ILoggerOutputConfig* config);

    static bool CanDisplayLog(Severity severity,
                              std::source_location caller = std::source_location::current());
    // The integral constraint keeps this form apart from the one that takes a config pointer
    // first. The priority is converted to uint32_t, so a negative one wraps: -1 becomes
    // 4294967295.
    template <std::integral P>
    static bool CanDisplayLog(P priority, Severity severity,
                              std::source_location caller = std::source_location::current()) {
        return CanDisplay(nullptr, false, uint32_t(priority), severity, caller);
    }
    static bool CanDisplayLog(const ILoggerOutputConfig* outputConfig, Severity severity,
                              std::source_location caller = std::source_location::current());
    template <std::integral P>
    static bool CanDisplayLog(const ILoggerOutputConfig* outputConfig, P priority,
                              Severity severity,
                              std::source_location caller = std::source_location::current()) {
        // The true marks this as the query for one config even when outputConfig is null; without
        // the flag a null config would look like the general query.
        return CanDisplay(outputConfig, true, uint32_t(priority), severity, caller);
    }

// Defines all overloads of one severity. Priorities are template parameters so that a literal 0
// works: Info(message, 0) deduces int, an exact match, and is a priority, while a plain uint32_t
// parameter would be ambiguous with the context pointer. Info(message, nullptr) selects the
// context form. Forms without a priority pass 0. The Format overloads have no location parameter,
// since a default argument after the argument pack would get in the way of the values; the format
// text carries the location instead.
#define QV_LOG_FAMILY(Name, Level)                                                                 \
    static void Name(const LogMessage& message) {                                                  \
        Emit(Level, message, 0);                                                                   \
    }                                                                                              \
    template <std::integral P>                                                                     \
    static void Name(const LogMessage& message, P priority) {                                      \
        Emit(Level, message, uint32_t(priority));                                                  \
    }                                                                                              \
    template <std::integral P>                                                                     \
    static void Name(const LogMessage& message, P priority, const engine::Object* context) {       \
        Emit(Level, message, uint32_t(priority), true, context);                                   \
    }                                                                                              \
    static void Name(const LogMessage& message, const engine::Object* context) {                   \
        Emit(Level, message, 0, true, context);                                                    \
    }                                                                                              \
    static void Name(const MessageBuilder& builder) {                                              \
        Emit(Level, builder, 0);                                                                   \
    }                                                                                              \
    template <std::integral P>                                                                     \
    static void Name(const MessageBuilder& builder, P priority) {                                  \
        Emit(Level, builder, uint32_t(priority));                                                  \
    }                                                                                              \
    template <std::integral P>                                                                     \
    static void Name(const MessageBuilder& builder, P priority, const engine::Object* context) {   \
        Emit(Level, builder, uint32_t(priority), true, context);                                   \
    }                                                                                              \
    static void Name(const MessageBuilder& builder, const engine::Object* context) {               \
        Emit(Level, builder, 0, true, context);                                                    \
    }                                                                                              \
    template <class... A>                                                                          \
    requires(FormatArgs<A...>) static void Name##Format(const LogFormatText& format,               \
                                                        const A&... args) {                        \
        EmitFormat(Level, 0, false, nullptr, format, args...);                                     \
    }                                                                                              \
    template <class... A>                                                                          \
    requires(FormatArgs<A...>) static void Name##Format(                                           \
        const engine::Object* context, const LogFormatText& format, const A&... args) {            \
        EmitFormat(Level, 0, true, context, format, args...);                                      \
    }                                                                                              \
    template <std::integral P, class... A>                                                         \
    requires(FormatArgs<A...>) static void Name##Format(P priority, const LogFormatText& format,   \
                                                        const A&... args) {                        \
        EmitFormat(Level, uint32_t(priority), false, nullptr, format, args...);                    \
    }                                                                                              \
    template <std::integral P, class... A>                                                         \
    requires(FormatArgs<A...>) static void Name##Format(P priority, const engine::Object* context, \
                                                        const LogFormatText& format,               \
                                                        const A&... args) {                        \
        EmitFormat(Level, uint32_t(priority), true, context, format, args...);                     \
    }

    // Each use generates the full overload set, so a change to the macro reaches all three
    // severities at once. The macro is undefined right after, to keep its name out of the files
    // that include this header.
    QV_LOG_FAMILY(Info, Severity::Info)
    QV_LOG_FAMILY(Warning, Severity::Warning)
    QV_LOG_FAMILY(Error, Severity::Error)
#undef QV_LOG_FAMILY

private:
    // Serves both ready messages and builders, since both offer Build(). withContext is separate
    // from the pointer so that a context passed as null still reaches the logger's context
    // overload.
    template <class M>
    static void Emit(Severity level, const M& message, uint32_t priority, bool withContext = false,
                     const engine::Object* context = nullptr) {
        // With a logger the message is handed over unbuilt, leaving it to the logger whether the
        // text is needed.
        if (auto* l = Instance()) {
            if (withContext)
                l->Log(message, priority, level, context);
            else
                l->Log(message, priority, level);
        } else {
            // Reached only on the thread that is creating the logger. The text is built at once
            // and written without filtering; the priority is dropped.
            ToEngineLog(level, message.Build(), context);
        }
    }

    // Common end of the Format overloads: a cheap check first, then the packing of the values,
    // then the logger or the engine's log.
    template <class... A>
    static void EmitFormat(Severity level, uint32_t priority, bool withContext,
                           const engine::Object* context, const LogFormatText& format,
                           const A&... args) {
        auto* l = Instance();
        // Asked before any value is turned into a FormatArg, so a message that no output would
        // show costs little. Without a logger there is nothing to ask, and the message goes on to
        // the engine's log.
        if (l && !l->MightShow(level, priority, format.Where())) return;
        // Four or more values are packed into an array and sent through this function again as one
        // span. For ("{0}{1}{2}{3}", a, b, c, d) the first pass has four arguments and takes this
        // branch; the second has a single span, so IsArgSpan holds and it goes on to MakeArgs. The
        // check above therefore runs twice for such calls.
        if constexpr (!IsArgSpan<A...> && sizeof...(A) > 3) {
            const rt::FormatArg list[] = {rt::FormatArg(args)...};
            // The span points into the local array, which lives until this nested call returns.
            EmitFormat(level, priority, withContext, context, format,
                       std::span<const rt::FormatArg>(list));
            return;
        }
        MessageArgs messageArgs = MakeArgs(format.Format(), args...);
        if (!l) {
            ToEngineLog(level, messageArgs.GetMessage(), context);
        } else if (withContext) {
            l->LogFormat(messageArgs, priority, level, context, format.Where());
        } else {
            l->LogFormat(messageArgs, priority, level, format.Where());
        }
    }

    // Picks the MessageArgs constructor: a span is passed as a span, and one to three values as
    // separate arguments.
    template <class... A>
    static MessageArgs MakeArgs(std::string_view format, const A&... args) {
        if constexpr (IsArgSpan<A...>) {
            return MessageArgs(format, std::span<const rt::FormatArg>(args...));
        } else if constexpr (sizeof...(A) <= 3) {
            return MessageArgs(format, rt::FormatArg(args)...);
        } else {
            // This branch still has to compile: the code after the if constexpr block in
            // EmitFormat is instantiated for four or more values too, although the return there
            // keeps it from running.
            return MessageArgs(format);  // not reached: more values go as an array
        }
    }

    // Shared by the four public queries; config is looked at only when byConfig is true.
    static bool CanDisplay(const ILoggerOutputConfig* config, bool byConfig, uint32_t priority,
                           Severity severity, const std::source_location& caller);
    // Slow path of Instance(); returns null instead of waiting when the calling thread is itself
    // inside the creation.
    static FilteredLogger::Logger* Create();
    static void ToEngineLog(Severity level, std::string_view message,
                            const engine::Object* context);

    // Inline, so every source file that includes this header shares one pointer. It is set once,
    // after the logger is complete, and never cleared, so a pointer from Instance() stays valid.
    static inline std::atomic<FilteredLogger::Logger*> instance_{nullptr};
    // Visible to all threads, unlike the per-thread flag in Create, and used only to answer
    // IsCreated. It is also false before the first use, when no logger exists yet.
    static inline std::atomic<bool> constructing_{false};
};

}  // namespace Quorvane
