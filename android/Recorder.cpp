/*
 * Keeps a process-wide list of calls in arrival order behind one mutex, and hands out copies so
 * that readers never hold a reference into it.
 */
#include "android/Recorder.h"

#include <mutex>

namespace android {

namespace {
std::mutex mutex;
// Returns the live list, so the caller must hold the mutex for as long as it uses the reference.
std::vector<RecordedCall>& Calls() {
    static std::vector<RecordedCall> calls;
    return calls;
}
}  // namespace

std::string RecordedCall::Text() const {
    return method + "(" + Describe(args) + ")";
}

void Recorder::Add(RecordedCall call) {
    std::lock_guard lock(mutex);
    Calls().push_back(std::move(call));
}

std::vector<RecordedCall> Recorder::All() {
    std::lock_guard lock(mutex);
    return Calls();
}

std::vector<RecordedCall> Recorder::Of(const std::string& className, const std::string& method) {
    std::lock_guard lock(mutex);
    std::vector<RecordedCall> out;
    for (const auto& c : Calls())
        if (c.className == className && (method.empty() || c.method == method)) out.push_back(c);
    return out;
}

size_t Recorder::Count(const std::string& className, const std::string& method) {
    // Of takes the mutex itself; locking here as well would deadlock.
    return Of(className, method).size();
}

void Recorder::Clear() {
    std::lock_guard lock(mutex);
    Calls().clear();
}

}  // namespace android
