#pragma once
// How a Java listener reaches the service that made it: the service clears
// the link when it goes, and a callback in progress holds the service until
// it returns, so a late answer from the Java thread never reaches a
// destroyed service. (Searching the registry from the Java thread would race
// with the main thread changing it.)

#include <memory>
#include <mutex>

namespace Quorvane::Native {

template <class T>
class ServiceLink {
public:
    explicit ServiceLink(T* service) : service_(service) {}
    void Clear() {
        std::lock_guard lock(mutex_);
        service_ = nullptr;
    }
    // Runs f with the service while it lives; false when it is gone.
    template <class F>
    bool With(F&& f) {
        std::lock_guard lock(mutex_);
        if (!service_) return false;
        f(*service_);
        return true;
    }

private:
    std::recursive_mutex mutex_;
    T* service_;
};

}  // namespace Quorvane::Native
