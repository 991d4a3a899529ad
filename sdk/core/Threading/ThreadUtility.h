#pragma once
// The main thread's identity, the queue through which other threads hand
// work to it, and named worker threads that log how they ended.

#include <functional>
#include <string>
#include <thread>

#include "runtime/core/Task.h"

namespace Quorvane::Threading {

struct ThreadUtility {
    // Records the calling thread as the main thread (a start-up hook calls it
    // after the first scene has loaded). Before that no thread is the main one.
    static void SetMainThreadId();
    static bool IsMainThread();

    // On the main thread the callback runs now; on any other thread it is
    // queued for the next pump. An empty callback is ignored.
    static void ExecuteOnMainThread(std::function<void()> callback);
    // Runs everything queued before the call, in queue order. A callback that
    // throws is reported and the rest still run; work queued meanwhile waits
    // for the next pump. Costs one atomic load when nothing is queued.
    static void InvokeAwaitingCallbacks();
    // True once a pump has run.
    static bool WasDispatched();

    // Starts a thread named after the method that runs target, logging its
    // start and its result ("Success" or "Unexpected error"); then calls
    // callback (if any) on that thread. The caller joins or detaches it.
    static std::thread RunMethodInThread(std::string methodName, std::function<void()> target,
                                         std::function<void()> callback = {});
    // The same for a target returning a task, awaited on the worker; a
    // cancelled task gives "Async task cancelled.".
    static std::thread RunMethodInThreadAsync(std::string methodName,
                                              std::function<rt::Task<void>()> target,
                                              std::function<void()> callback = {});
};

}  // namespace Quorvane::Threading
