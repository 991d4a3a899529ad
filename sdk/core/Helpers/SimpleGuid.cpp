#include "sdk/core/Helpers/SimpleGuid.h"

#include <chrono>
#include <mutex>
#include <random>

#include "runtime/core/Exceptions.h"

namespace Quorvane::Utility {

std::string SimpleGuid::NewGuid(size_t length) {
    // One generator seeded from the clock once: a new one per call would
    // hand out the same identifier to every call within one clock tick.
    static std::mutex mutex;
    static std::mt19937_64 random(
        uint64_t(std::chrono::high_resolution_clock::now().time_since_epoch().count()) ^
        std::random_device{}());
    std::uniform_int_distribution<size_t> pick(0, Chars.size() - 1);
    std::string out(length, '0');
    std::lock_guard lock(mutex);
    for (char& c : out) c = Chars[pick(random)];
    return out;
}

std::string SimpleGuid::FirstGuid(size_t length) {
    return std::string(length, Chars.front());
}

std::string SimpleGuid::NextGuid(std::string_view guid, int maximumLength) {
    if (guid.empty()) return std::string(1, Chars.front());
    std::string out(guid);
    for (size_t i = out.size(); i-- > 0;) {
        if (out[i] == Chars.back()) continue;
        size_t at = Chars.find(out[i]);
        // A character outside the alphabet sorts before all of it.
        out[i] = at == std::string_view::npos ? Chars.front() : Chars[at + 1];
        for (size_t j = i + 1; j < out.size(); ++j) out[j] = Chars.front();
        return out;
    }
    if (maximumLength >= 1 && out.size() >= size_t(maximumLength))
        throw rt::Exception("Unable to create next guid within provided length.");
    return std::string(out.size() + 1, Chars.front());
}

std::string SimpleGuid::NextGuidOfLength(std::string_view guid, size_t length) {
    if (guid.size() < length) return FirstGuid(length);
    return NextGuid(guid, int(length));
}

}  // namespace Quorvane::Utility
