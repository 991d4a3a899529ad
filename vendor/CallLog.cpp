/*
 * Keeps calls in one list under a mutex; the readers hand out copies, so a caller can go through a
 * result while other threads go on recording.
 */
#include "vendor/CallLog.h"

namespace sim {

void CallLog::Record(std::string name, std::vector<std::string> args) {
    std::lock_guard lock(mutex_);
    calls_.push_back({std::move(name), std::move(args)});
}

std::vector<Call> CallLog::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<Call> CallLog::Calls(std::string_view name) const {
    std::lock_guard lock(mutex_);
    std::vector<Call> out;
    for (const auto& c : calls_)
        if (c.name == name) out.push_back(c);
    return out;
}

size_t CallLog::Count(std::string_view name) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& c : calls_) n += c.name == name;
    return n;
}

// Walks back from the newest entry. A call recorded without arguments also gives an empty list;
// Count tells it from no call.
std::vector<std::string> CallLog::Last(std::string_view name) const {
    std::lock_guard lock(mutex_);
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
        if (it->name == name) return it->args;
    return {};
}

void CallLog::Clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

}  // namespace sim
