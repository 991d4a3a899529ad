#pragma once
// Every call made into a stand-in, with its arguments as text, in call order.
// Safe from any thread.

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct Call {
    std::string name;
    std::vector<std::string> args;
};

class CallLog {
public:
    void Record(std::string name, std::vector<std::string> args = {});
    std::vector<Call> Calls() const;
    // Calls of that name, in order.
    std::vector<Call> Calls(std::string_view name) const;
    size_t Count(std::string_view name) const;
    // The arguments of the last call of that name; empty when there was none.
    std::vector<std::string> Last(std::string_view name) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

}  // namespace sim
