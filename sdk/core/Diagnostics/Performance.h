#pragma once
// Named stopwatch measurements, reported through the log.

#include <string_view>

namespace Quorvane::Diagnostics {

struct Performance {
    static void StartExecution(std::string_view key);
    static void EndExecution(std::string_view key);
};

}  // namespace Quorvane::Diagnostics
