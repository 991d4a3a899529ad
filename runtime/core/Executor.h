#pragma once

#include <exception>
#include <functional>
#include <string_view>

namespace rt {

// Where a piece of work runs: inline, on the main-thread queue, on a pool.
// An executor must outlive the work posted to it.
class Executor {
public:
    virtual ~Executor() = default;
    virtual void Post(std::function<void()> work) = 0;
};

// Runs the work at once on the posting thread. An exception from the work is
// reported (ReportUnhandled) rather than thrown into whoever posted it, so one
// failing continuation cannot stop the others.
class InlineExecutor final : public Executor {
public:
    static InlineExecutor& Instance();
    void Post(std::function<void()> work) override;
};

// Receives exceptions that escaped work nobody else could catch: queue and
// pool callbacks, inline continuations, named threads.
using UnhandledHandler = std::function<void(std::string_view where, const std::exception_ptr&)>;
// Replaces the process-wide handler; an empty one restores the default, which
// writes one line to stderr. Thread-safe.
void SetUnhandledHandler(UnhandledHandler handler);
void ReportUnhandled(std::string_view where, const std::exception_ptr& error);

}  // namespace rt
