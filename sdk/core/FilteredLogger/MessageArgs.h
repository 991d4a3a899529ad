#pragma once
// Messages carried to the logger without building their text: a value, a
// callback that builds it, or a composite format with its arguments. Each
// captures the caller's source location, from which the categories come.
// All of them are views: they live only for the log call that made them.

#include <concepts>
#include <cstdint>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "runtime/format/CompositeFormat.h"

namespace Quorvane::FilteredLogger {

// A message that is any value; strings pass through untouched, other values
// take their text form in the current culture when shown.
class LogMessage {
public:
    template <class T>
    requires(std::is_convertible_v<const T&, std::string_view> && !std::is_null_pointer_v<T>)
        LogMessage(const T& text, std::source_location where = std::source_location::current())
        : text_(text), where_(where) {}
    template <class T>
    requires(!std::is_convertible_v<const T&, std::string_view> && !std::is_invocable_v<T&> &&
             std::is_constructible_v<rt::FormatArg, const T&>)
        LogMessage(const T& value, std::source_location where = std::source_location::current())
        : value_(value), isValue_(true), where_(where) {}

    bool IsText() const { return !isValue_; }
    std::string_view Text() const { return text_; }  // IsText only
    std::string Build() const;
    const std::source_location& Where() const { return where_; }

private:
    std::string_view text_;
    rt::FormatArg value_;
    bool isValue_ = false;
    std::source_location where_;
};

// A callback without arguments that returns the text; called only when some
// output shows the message.
class MessageBuilder {
public:
    template <class F>
    requires(std::is_invocable_v<F&>&& std::is_convertible_v<std::invoke_result_t<F&>, std::string>)
        MessageBuilder(F&& fn, std::source_location where = std::source_location::current())
        : target_(const_cast<void*>(static_cast<const void*>(std::addressof(fn)))),
          call_([](void* t) -> std::string {
              return (*static_cast<std::remove_reference_t<F>*>(t))();
          }),
          where_(where) {}

    std::string Build() const { return call_(target_); }
    const std::source_location& Where() const { return where_; }

private:
    void* target_;
    std::string (*call_)(void*);
    std::source_location where_;
};

// A composite format text; the type of the format parameter of the *Format
// log methods, so the caller's location is captured with it.
class LogFormatText {
public:
    template <class T>
    requires(std::is_convertible_v<const T&, std::string_view> && !std::is_null_pointer_v<T>)
        LogFormatText(const T& format, std::source_location where = std::source_location::current())
        : format_(format), where_(where) {}

    std::string_view Format() const { return format_; }
    const std::source_location& Where() const { return where_; }

private:
    std::string_view format_;
    std::source_location where_;
};

// A format and its arguments until an output needs the text.
class MessageArgs {
public:
    static constexpr int16_t ArrayForm = 0x7FFF;

    explicit MessageArgs(std::string_view format) : format_(format), argsCount_(0) {}
    MessageArgs(std::string_view format, rt::FormatArg arg1)
        : format_(format), args_{arg1}, argsCount_(1) {}
    MessageArgs(std::string_view format, rt::FormatArg arg1, rt::FormatArg arg2)
        : format_(format), args_{arg1, arg2}, argsCount_(2) {}
    MessageArgs(std::string_view format, rt::FormatArg arg1, rt::FormatArg arg2, rt::FormatArg arg3)
        : format_(format), args_{arg1, arg2, arg3}, argsCount_(3) {}
    MessageArgs(std::string_view format, std::span<const rt::FormatArg> parameters)
        : format_(format), parameters_(parameters), argsCount_(ArrayForm) {}

    // The format filled in the current culture; with no arguments, the format
    // unchanged (braces included).
    std::string GetMessage() const;
    // The same text appended to out.
    void AppendMessage(std::string& out) const;
    int16_t ArgsCount() const { return argsCount_; }

private:
    std::string_view format_;
    rt::FormatArg args_[3];
    std::span<const rt::FormatArg> parameters_;
    int16_t argsCount_;
};

}  // namespace Quorvane::FilteredLogger
