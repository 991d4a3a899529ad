/*
 * Keeps the setting that decides whether SDK errors are thrown, and reports those that are not.
 * Initialize drops the leaf followed so far, subscribes to the new one and copies its value into
 * an atomic flag, which ThrowExceptions reads without a lock. The mutex guards only the property
 * and its subscription.
 */
#include "sdk/core/Exceptions.h"

#include <atomic>
#include <mutex>
#include <string>

#include "engine/core/Debug.h"
#include "sdk/core/PropertyTree.h"
#include "sdk/core/Serialization/Json/JsonUtility.h"

namespace Quorvane {

namespace {
struct GateState {
    std::mutex mutex;
    std::shared_ptr<StringProperty> property;
    rt::Subscription subscription;
    std::atomic<bool> throwExceptions{false};
    rt::Event<const rt::Exception&> wouldThrow;
};
GateState& State() {
    static GateState* s = new GateState();  // used from static destructors too
    return *s;
}

bool IsTrue(const std::string& v) {
    return Serialization::Json::JsonUtility::EqualsIgnoreCase(v, "true");
}

// The caller holds the mutex. The subscription is ended before the property is released, because
// it is the property's own event that must forget the handler.
void Unsubscribe(GateState& s) {
    if (s.property && s.subscription) s.property->ValueChanged().Unsubscribe(s.subscription);
    s.subscription = {};
    s.property.reset();
}
}  // namespace

void Exceptions::Initialize(const std::shared_ptr<PropertyTree>& diagnostics) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    Unsubscribe(s);
    std::shared_ptr<StringProperty> property;
    if (diagnostics) {
        property = diagnostics->GetProperty(throwExceptionsPropertyPath);
    } else {
        // With no subtree, a private property holding "true" takes the same path as a real leaf
        // and turns throwing on.
        property = std::make_shared<StringProperty>("true");
    }
    if (!property) {
        // A node without the leaf logs; a setting left from an earlier
        // document must not linger.
        s.throwExceptions.store(false);
        return;
    }
    s.property = property;
    // The handler captures nothing and takes no lock; it only sets the atomic flag.
    s.subscription = property->ValueChanged().Subscribe(
        [](const std::string& v) { State().throwExceptions.store(IsTrue(v)); });
    s.throwExceptions.store(IsTrue(property->Value()));
}

void Exceptions::Deinitialize() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    Unsubscribe(s);
}

bool Exceptions::ThrowExceptions() {
    return State().throwExceptions.load();
}

rt::Event<const rt::Exception&>& Exceptions::WouldThrow() {
    return State().wouldThrow;
}

void Exceptions::NotThrown(const rt::Exception& error) {
    // Listeners hear of the error before it is written to the log.
    State().wouldThrow.Raise(error);
    engine::Debug::LogError("Exception has not been thrown! " + error.Message());
}

}  // namespace Quorvane
