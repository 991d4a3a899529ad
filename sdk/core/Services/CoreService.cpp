/*
 * Guards the start and stop of a service, so that a second start, or a stop without a start, ends
 * in a warning and never reaches the service's own code. The synchronous base takes its state from
 * what InitializeService returns. The asynchronous base hands the service a callback and changes
 * state, then raises the result event, only when that callback runs.
 */
#include "sdk/core/Services/CoreService.h"

#include <atomic>
#include <memory>
#include <typeinfo>

#include "runtime/core/TypeRegistry.h"
#include "sdk/core/Log.h"

namespace Quorvane {

std::string ServiceClassName(const rt::Reflected& service) {
    if (const rt::TypeInfo* t = rt::TypeRegistry::Instance().TypeOf(service)) return t->fullName;
    return typeid(service).name();
}

void CoreService::Initialize() {
    if (isInitialized_) {
        Log::WarningFormat("Cannot initialize service of type '{0}'. It's already initialized.",
                           ServiceClassName(*this));
        return;
    }
    // A false result leaves the flag down, so a failed service can be started again.
    isInitialized_ = InitializeService();
}

void CoreService::Deinitialize() {
    if (!isInitialized_) {
        Log::WarningFormat("Cannot deinitialize service of type '{0}'. It is not initialized.",
                           ServiceClassName(*this));
        return;
    }
    DeinitializeService();
    isInitialized_ = false;
}

namespace {
// A callback handed to a service: answers once, and not at all once the
// service is gone.
struct OneShot {
    std::atomic<bool> used{false};
    // exchange returns the previous value: the first call sees false and wins, each later one sees
    // true and loses.
    bool Take() { return !used.exchange(true); }
};
}  // namespace

void AsyncCoreService::Initialize() {
    if (isInitialized_) {
        Log::WarningFormat("Cannot initialize service of type '{0}'. It's already initialized.",
                           ServiceClassName(*this));
        return;
    }
    willInitialize_.Raise();
    auto once = std::make_shared<OneShot>();
    auto alive = std::weak_ptr<int>(alive_);
    InitializeService([this, once, alive](bool result) {
        // The lambda holds only a weak reference, so it must test alive before it touches any
        // member through this.
        if (alive.expired() || !once->Take()) return;
        isInitialized_ = result;
        if (result)
            initializationSucceeded_.Raise();
        else
            initializationFailed_.Raise();
    });
}

void AsyncCoreService::Deinitialize() {
    if (!isInitialized_) {
        Log::WarningFormat("Cannot deinitialize service of type '{0}'. It is not initialized.",
                           ServiceClassName(*this));
        isInitialized_ = false;
        deinitialized_.Raise();
        return;
    }
    willDeinitialize_.Raise();
    auto once = std::make_shared<OneShot>();
    auto alive = std::weak_ptr<int>(alive_);
    DeinitializeService([this, once, alive] {
        if (alive.expired() || !once->Take()) return;
        // Lowered before the event, so handlers already see the service as down.
        isInitialized_ = false;
        deinitialized_.Raise();
    });
}

}  // namespace Quorvane
