/*
 * Pins the wording and the base classes of the runtime's exception types. One test walks a table
 * of throwing lambdas, catches each exception as rt::Exception and compares its type name,
 * message, what() and ToString() with literals. The other checks which base types catch which
 * exceptions, and how DescribeException turns an exception_ptr into text. The tests share no
 * state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "runtime/core/Exceptions.h"

namespace {

// One table row; message is the complete final text, including any parameter suffix, because it is
// compared with Message() as a whole.
struct Case {
    // A callable rather than an exception object, so the throw happens inside the loop's try block
    // and each row keeps its own dynamic type.
    std::function<void()> raise;
    const char* type;
    const char* message;
};

TEST(ExceptionsTest, TypeNamesAndFixedMessages) {
    const Case cases[] = {
        {[] { throw rt::Exception(); }, "System.Exception",
         "Exception of type 'System.Exception' was thrown."},
        {[] { throw rt::ArgumentException(); }, "System.ArgumentException",
         "Value does not fall within the expected range."},
        {[] { throw rt::ArgumentException("Bad key", "key"); }, "System.ArgumentException",
         "Bad key (Parameter 'key')"},
        {[] { throw rt::ArgumentNullException("x"); }, "System.ArgumentNullException",
         "Value cannot be null. (Parameter 'x')"},
        {[] { throw rt::ArgumentNullException(); }, "System.ArgumentNullException",
         "Value cannot be null."},
        {[] { throw rt::ArgumentOutOfRangeException(); }, "System.ArgumentOutOfRangeException",
         "Specified argument was out of the range of valid values."},
        {[] { throw rt::ArgumentOutOfRangeException("index"); },
         "System.ArgumentOutOfRangeException",
         "Specified argument was out of the range of valid values. (Parameter 'index')"},
        {[] { throw rt::ArgumentOutOfRangeException("format", "7", "Unsupported TextCaseFormat"); },
         "System.ArgumentOutOfRangeException",
         "Unsupported TextCaseFormat (Parameter 'format')\nActual value was 7."},
        {[] { throw rt::NotSupportedException(); }, "System.NotSupportedException",
         "Specified method is not supported."},
        {[] { throw rt::InvalidCastException(); }, "System.InvalidCastException",
         "Specified cast is not valid."},
        {[] { throw rt::FormatException("Input string was not in a correct format."); },
         "System.FormatException", "Input string was not in a correct format."},
        {[] { throw rt::InvalidOperationException(); }, "System.InvalidOperationException",
         "Operation is not valid due to the current state of the object."},
        {[] { throw rt::KeyNotFoundException(); },
         "System.Collections.Generic.KeyNotFoundException",
         "The given key was not present in the dictionary."},
        {[] { throw rt::IOException(); }, "System.IO.IOException", "I/O error occurred."},
        {[] { throw rt::TaskCanceledException(); }, "System.Threading.Tasks.TaskCanceledException",
         "A task was canceled."},
        {[] { throw rt::InvalidJsonFormatException("Unexpected end"); },
         "Quorvane.Serialization.Json.InvalidJsonFormatException", "Unexpected end"},
    };
    for (const auto& c : cases) {
        try {
            c.raise();
            // Reached only if raise returns normally. ADD_FAILURE records it without leaving the
            // test, so the remaining rows still run.
            ADD_FAILURE() << c.type << " not thrown";
        } catch (const rt::Exception& e) {
            EXPECT_EQ(e.TypeName(), c.type);
            EXPECT_EQ(e.Message(), c.message);
            // what() yields a C string, so the contents must be compared; EXPECT_EQ could compare
            // the two pointers instead.
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.ToString(), std::string(c.type) + ": " + c.message);
        }
    }
}

TEST(ExceptionsTest, HierarchyAndDescriptions) {
    // Naming the base type here proves the inheritance, since a handler for a base also catches
    // its derived types.
    EXPECT_THROW(throw rt::ArgumentNullException("p"), rt::ArgumentException);
    EXPECT_THROW(throw rt::ArgumentOutOfRangeException("p"), rt::ArgumentException);
    EXPECT_THROW(throw rt::TaskCanceledException(), rt::OperationCanceledException);
    EXPECT_THROW(throw rt::FormatException(), std::exception);
    EXPECT_EQ(rt::ArgumentNullException("p").ParamName(), "p");
    // An empty message drops the separator as well. It also differs from the default constructor,
    // which supplies a standard sentence.
    EXPECT_EQ(rt::Exception("").ToString(), "System.Exception");

    EXPECT_EQ(rt::DescribeException(std::make_exception_ptr(rt::KeyNotFoundException("k"))),
              "System.Collections.Generic.KeyNotFoundException: k");
    // A standard exception has no runtime type name to put in front, so only its what() text
    // appears.
    EXPECT_EQ(rt::DescribeException(std::make_exception_ptr(std::runtime_error("plain"))), "plain");
    EXPECT_EQ(rt::DescribeException(std::make_exception_ptr(5)), "unknown exception");
    // Rethrowing a null exception_ptr is undefined behaviour, so the null case needs an answer of
    // its own.
    EXPECT_EQ(rt::DescribeException(nullptr), "no exception");
}

}  // namespace
