#pragma once
// A Java class that a service opens at initialisation and releases at
// de-initialisation; using it while closed is the bridge's null error.

#include <optional>
#include <string>

#include "android/AndroidJava.h"

namespace Quorvane::Native {

class JavaClassHandle {
public:
    void Open(const std::string& name) { class_.emplace(name); }
    void Close() {
        if (class_) class_->Dispose();
        class_.reset();
    }
    const android::AndroidJavaClass& Get() const {
        if (!class_)
            throw android::JavaException("java.lang.NullPointerException",
                                         "the Java class is not open");
        return *class_;
    }

private:
    std::optional<android::AndroidJavaClass> class_;
};

}  // namespace Quorvane::Native
