/*
 * Builds the texts that exceptions carry and turns them into log lines. Constructors assemble the
 * whole message up front, parameter suffix included, and pass it down through the Raw-tagged base
 * constructors, which store it unchanged. ToString later puts the type name in front, and
 * DescribeException recovers that text from a captured exception_ptr.
 */
#include "runtime/core/Exceptions.h"

namespace rt {

Exception::Exception() : message_("Exception of type 'System.Exception' was thrown.") {}

std::string Exception::ToString() const {
    // TypeName is virtual, so a derived exception prints its own name even though this body exists
    // once.
    std::string s(TypeName());
    if (!message_.empty()) s += ": " + message_;
    return s;
}

std::string ArgumentException::WithParam(std::string message, const std::string& paramName) {
    // "Bad value" with "count" gives "Bad value (Parameter 'count')"; an empty name leaves the
    // message as it was.
    if (!paramName.empty()) message += " (Parameter '" + paramName + "')";
    return message;
}

ArgumentException::ArgumentException()
    : Exception(Raw{}, "Value does not fall within the expected range.") {}
ArgumentException::ArgumentException(std::string message) : Exception(Raw{}, std::move(message)) {}
// The base is initialised before paramName_, so WithParam reads the name before it is moved from.
ArgumentException::ArgumentException(std::string message, std::string paramName)
    : Exception(Raw{}, WithParam(std::move(message), paramName)),
      paramName_(std::move(paramName)) {}

static const char* const kNull = "Value cannot be null.";

ArgumentNullException::ArgumentNullException() : ArgumentException(Raw{}, kNull, {}) {}
// A lone string is the parameter name here, not the message as in ArgumentException. It is passed
// on by copy because argument evaluation order is unspecified: a move could empty it before
// WithParam reads it.
ArgumentNullException::ArgumentNullException(std::string paramName)
    : ArgumentException(Raw{}, WithParam(kNull, paramName), paramName) {}
ArgumentNullException::ArgumentNullException(std::string paramName, std::string message)
    : ArgumentException(Raw{}, WithParam(std::move(message), paramName), paramName) {}

static const char* const kOutOfRange = "Specified argument was out of the range of valid values.";

ArgumentOutOfRangeException::ArgumentOutOfRangeException()
    : ArgumentException(Raw{}, kOutOfRange, {}) {}
ArgumentOutOfRangeException::ArgumentOutOfRangeException(std::string paramName)
    : ArgumentException(Raw{}, WithParam(kOutOfRange, paramName), paramName) {}
ArgumentOutOfRangeException::ArgumentOutOfRangeException(std::string paramName, std::string message)
    : ArgumentException(Raw{}, WithParam(std::move(message), paramName), paramName) {}
// The value line follows the suffix: ("n", "7", "Bad") gives "Bad (Parameter 'n')", then "Actual
// value was 7." on a new line.
ArgumentOutOfRangeException::ArgumentOutOfRangeException(std::string paramName,
                                                         std::string actualValue,
                                                         std::string message)
    : ArgumentException(
          Raw{},
          WithParam(std::move(message), paramName) + "\nActual value was " + actualValue + ".",
          paramName) {}

NotSupportedException::NotSupportedException()
    : Exception(Raw{}, "Specified method is not supported.") {}
InvalidCastException::InvalidCastException() : Exception(Raw{}, "Specified cast is not valid.") {}
FormatException::FormatException()
    : Exception(Raw{}, "One of the identified items was in an invalid format.") {}
InvalidOperationException::InvalidOperationException()
    : Exception(Raw{}, "Operation is not valid due to the current state of the object.") {}
KeyNotFoundException::KeyNotFoundException()
    : Exception(Raw{}, "The given key was not present in the dictionary.") {}
IOException::IOException() : Exception(Raw{}, "I/O error occurred.") {}
OperationCanceledException::OperationCanceledException()
    : Exception(Raw{}, "The operation was canceled.") {}
TaskCanceledException::TaskCanceledException()
    : OperationCanceledException(Raw{}, "A task was canceled.") {}
InvalidJsonFormatException::InvalidJsonFormatException()
    : Exception(Raw{},
                "Exception of type 'Quorvane.Serialization.Json.InvalidJsonFormatException' "
                "was thrown.") {}

std::string DescribeException(const std::exception_ptr& e) {
    // Rethrowing a null exception_ptr is undefined behaviour, so null is answered first.
    if (!e) return "no exception";
    try {
        // An exception_ptr cannot be inspected directly; rethrowing lets the catch clauses pick
        // the type. Exception must come before its base std::exception, or the type name would be
        // lost.
        std::rethrow_exception(e);
    } catch (const Exception& ex) {
        return ex.ToString();
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace rt
