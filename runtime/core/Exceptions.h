#pragma once
// A small exception hierarchy with the platform's type names and fixed default
// texts, so messages that tests and logs compare read as they always have.

#include <exception>
#include <string>
#include <string_view>

#include "runtime/core/Formattable.h"

namespace rt {

class Exception : public std::exception, public Formattable {
public:
    Exception();
    explicit Exception(std::string message) : message_(std::move(message)) {}

    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const { return message_; }
    // Dotted full name of the type, e.g. "System.ArgumentException".
    virtual std::string_view TypeName() const { return "System.Exception"; }
    // "FullType: message", or the type alone when the message is empty.
    std::string ToString() const override;

protected:
    struct Raw {};
    Exception(Raw, std::string message) : message_(std::move(message)) {}
    std::string message_;
};

#define RT_EXCEPTION_NAME(Full)                  \
    std::string_view TypeName() const override { \
        return Full;                             \
    }

class ArgumentException : public Exception {
public:
    ArgumentException();
    explicit ArgumentException(std::string message);
    // The message gains " (Parameter 'name')" when a name is given.
    ArgumentException(std::string message, std::string paramName);
    const std::string& ParamName() const { return paramName_; }
    RT_EXCEPTION_NAME("System.ArgumentException")

protected:
    ArgumentException(Raw, std::string fullMessage, std::string paramName)
        : Exception(Raw{}, std::move(fullMessage)), paramName_(std::move(paramName)) {}
    static std::string WithParam(std::string message, const std::string& paramName);

private:
    std::string paramName_;
};

class ArgumentNullException : public ArgumentException {
public:
    ArgumentNullException();  // "Value cannot be null."
    // "Value cannot be null. (Parameter 'name')"
    explicit ArgumentNullException(std::string paramName);
    ArgumentNullException(std::string paramName, std::string message);
    RT_EXCEPTION_NAME("System.ArgumentNullException")
};

class ArgumentOutOfRangeException : public ArgumentException {
public:
    ArgumentOutOfRangeException();  // "Specified argument was out of the range of valid values."
    explicit ArgumentOutOfRangeException(std::string paramName);
    ArgumentOutOfRangeException(std::string paramName, std::string message);
    // Adds a line "Actual value was <value>." as the platform does.
    ArgumentOutOfRangeException(std::string paramName, std::string actualValue,
                                std::string message);
    RT_EXCEPTION_NAME("System.ArgumentOutOfRangeException")
};

#define RT_SIMPLE_EXCEPTION(Name, Base, Full)                                   \
    class Name : public Base {                                                  \
    public:                                                                     \
        Name();                                                                 \
        explicit Name(std::string message) : Base(Raw{}, std::move(message)) {} \
        RT_EXCEPTION_NAME(Full)                                                 \
                                                                                \
    protected:                                                                  \
        Name(Raw, std::string message) : Base(Raw{}, std::move(message)) {}     \
    };

RT_SIMPLE_EXCEPTION(NotSupportedException, Exception, "System.NotSupportedException")
RT_SIMPLE_EXCEPTION(InvalidCastException, Exception, "System.InvalidCastException")
RT_SIMPLE_EXCEPTION(FormatException, Exception, "System.FormatException")
RT_SIMPLE_EXCEPTION(InvalidOperationException, Exception, "System.InvalidOperationException")
RT_SIMPLE_EXCEPTION(KeyNotFoundException, Exception,
                    "System.Collections.Generic.KeyNotFoundException")
RT_SIMPLE_EXCEPTION(IOException, Exception, "System.IO.IOException")
RT_SIMPLE_EXCEPTION(OperationCanceledException, Exception, "System.OperationCanceledException")
RT_SIMPLE_EXCEPTION(TaskCanceledException, OperationCanceledException,
                    "System.Threading.Tasks.TaskCanceledException")
// The SDK's JSON parser error; it lives here so every layer can catch it.
RT_SIMPLE_EXCEPTION(InvalidJsonFormatException, Exception,
                    "Quorvane.Serialization.Json.InvalidJsonFormatException")

#undef RT_SIMPLE_EXCEPTION
#undef RT_EXCEPTION_NAME

// One line describing any caught exception: "FullType: message" for ours,
// what() for other standard exceptions, a fixed text otherwise.
std::string DescribeException(const std::exception_ptr& e);

}  // namespace rt
