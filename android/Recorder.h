#pragma once
// Every call that reaches a simulated class, with its arguments, for tests
// and for the run's figures.

#include <string>
#include <vector>

#include "android/Java.h"

namespace android {

struct RecordedCall {
    std::string className;  // or the interface of a proxy that was called back
    std::string method;
    Args args;
    bool onJavaThread = false;
    std::string Text() const;  // method(arg, ...)
};

struct Recorder {
    static void Add(RecordedCall call);
    static std::vector<RecordedCall> All();
    // The calls of one class (and one method when given), in order.
    static std::vector<RecordedCall> Of(const std::string& className,
                                        const std::string& method = {});
    static size_t Count(const std::string& className, const std::string& method = {});
    static void Clear();
};

}  // namespace android
