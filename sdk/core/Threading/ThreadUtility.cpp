/*
 * Passes callbacks to the main thread and runs named worker threads that log their outcome.
 * ExecuteOnMainThread runs work at once or posts it to the main queue, which
 * InvokeAwaitingCallbacks drains. The worker methods catch what the target throws and end in
 * Finish, which logs the result and runs the callback on the worker.
 */
#include "sdk/core/Threading/ThreadUtility.h"

#include <atomic>
#include <exception>

#include "runtime/core/Exceptions.h"
#include "runtime/core/Threads.h"
#include "sdk/core/Log.h"

namespace Quorvane::Threading {

namespace {
// Set by the first pump and never cleared; ExecuteOnMainThread reads it to decide whether to warn.
std::atomic<bool> wasDispatched{false};

// The callback has its own try block, because an exception leaving a thread's function would end
// the process.
void Finish(const std::string& name, const std::string& result,
            const std::function<void()>& callback) {
    Log::InfoFormat("[Thread / {0}] Result: {1}", name, result);
    if (!callback) return;
    try {
        callback();
    } catch (...) {
        Log::ErrorFormat("Exception while executing thread:\n{0}",
                         rt::DescribeException(std::current_exception()));
    }
}
}  // namespace

void ThreadUtility::SetMainThreadId() {
    rt::MainThread::Set();
}

bool ThreadUtility::IsMainThread() {
    return rt::MainThread::IsMainThread();
}

bool ThreadUtility::WasDispatched() {
    return wasDispatched.load(std::memory_order_acquire);
}

void ThreadUtility::ExecuteOnMainThread(std::function<void()> callback) {
    if (!callback) return;
    if (IsMainThread()) {
        // Only a warning: the callback still runs below, as this path needs no pump.
        if (!WasDispatched())
            Log::Warning(
                "Main thread dispatcher has never been called. Call "
                "ThreadUtility.InvokeAwaitingCallbacks every frame or install the component host "
                "service.");
        callback();
        return;
    }
    rt::MainThreadQueue::Main().Post(std::move(callback));
}

void ThreadUtility::InvokeAwaitingCallbacks() {
    // Later pumps only read the flag, with no store each frame. It is set before draining, so
    // callbacks run by the first pump already see it and raise no warning.
    if (!wasDispatched.load(std::memory_order_relaxed))
        wasDispatched.store(true, std::memory_order_release);
    rt::MainThreadQueue::Main().Drain();
}

std::thread ThreadUtility::RunMethodInThread(std::string methodName, std::function<void()> target,
                                             std::function<void()> callback) {
    // The name is copied, not moved, into the lambda because the same string is also an argument
    // of this call.
    return rt::StartNamedThread(methodName, [name = methodName, target = std::move(target),
                                             callback = std::move(callback)] {
        if (!target) {
            Log::Error("Target method passed to the thread is null");
            // Ends the thread without calling the callback.
            return;
        }
        Log::InfoFormat("[Thread / {0}] Started", name);
        std::string result = "Success";
        try {
            target();
        } catch (...) {
            Log::ErrorFormat("Exception while executing thread:\n{0}",
                             rt::DescribeException(std::current_exception()));
            result = "Unexpected error";
        }
        // Outside the try block, so the callback also runs after a failed target; it is not told
        // the result.
        Finish(name, result, callback);
    });
}

std::thread ThreadUtility::RunMethodInThreadAsync(std::string methodName,
                                                  std::function<rt::Task<void>()> target,
                                                  std::function<void()> callback) {
    return rt::StartNamedThread(methodName, [name = methodName, target = std::move(target),
                                             callback = std::move(callback)] {
        if (!target) {
            Log::Error("Target method passed to the thread is null");
            return;
        }
        Log::InfoFormat("[Thread / {0}] Started", name);
        std::string result = "Success";
        try {
            rt::Task<void> task = target();
            // A target may return an invalid task; there is nothing to wait for and the result
            // stays "Success".
            if (task.Valid()) {
                task.Wait();
                // Wait blocks this worker until the task ends, and only then are its final states
                // read.
                if (task.IsCanceled()) {
                    result = "Async task cancelled.";
                } else if (task.IsFaulted()) {
                    Log::ErrorFormat("Exception while executing thread:\n{0}",
                                     rt::DescribeException(task.Exception()));
                    result = "Unexpected error";
                }
            }
        } catch (...) {
            Log::ErrorFormat("Exception while executing thread:\n{0}",
                             rt::DescribeException(std::current_exception()));
            result = "Unexpected error";
        }
        Finish(name, result, callback);
    });
}

}  // namespace Quorvane::Threading
