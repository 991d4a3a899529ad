#pragma once
// The "Java thread": the one thread on which the simulated classes answer and
// call their listeners back, as a device's Java code would, never the
// engine's main thread. Work runs in due-time order.

#include <chrono>
#include <functional>

namespace android {

struct JavaThread {
    // Runs fn on the Java thread after delayMs (0: as soon as it is free).
    static void Post(std::function<void()> fn, int delayMs = 0);
    static bool IsJavaThread();
    // Blocks until nothing is queued or running, or the time-out passes;
    // true when idle. Work posted meanwhile is waited for too.
    static bool WaitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Drops queued work (already running work finishes first).
    static void Clear();
};

}  // namespace android
