#pragma once
// An executor for task continuations that belong to the main thread: inline
// when already there, else queued for the next pump.

#include "runtime/core/Executor.h"
#include "sdk/core/Threading/ThreadUtility.h"

namespace Quorvane::Threading {

class MainThreadExecutor final : public rt::Executor {
public:
    // Never destroyed: a task completed on another thread while the process
    // exits may still post to it.
    static MainThreadExecutor& Instance() {
        static auto* e = new MainThreadExecutor;
        return *e;
    }
    void Post(std::function<void()> work) override {
        ThreadUtility::ExecuteOnMainThread(std::move(work));
    }
};

}  // namespace Quorvane::Threading
