#pragma once
// Main-thread identity, the main-thread queue, a fixed thread pool and named
// threads.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/Executor.h"

namespace rt {

// The thread that owns engine and game state. Until Set() runs no thread
// counts as the main thread.
struct MainThread {
    static void Set();  // records the calling thread
    static bool IsMainThread();
    static std::thread::id Id();  // a default id before Set()
};

using ErrorSink = std::function<void(const std::exception_ptr&)>;

// Work handed to the main thread, run by Drain() once per frame. Posting is
// safe from any thread. Drain runs what was queued before it started, in
// posting order; work posted while it runs waits for the next drain. A
// callback that throws is reported to the error sink (by default
// ReportUnhandled) and the rest of the batch still runs. An empty queue costs
// one atomic load.
class MainThreadQueue final : public Executor {
public:
    MainThreadQueue() = default;
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    // The process-wide queue that the frame loop drains.
    static MainThreadQueue& Main();

    void Post(std::function<void()> work) override;  // an empty callback is ignored
    // Returns the number of callbacks run. A nested call from inside a
    // callback runs nothing.
    size_t Drain();
    bool HasPending() const { return pending_.load(std::memory_order_acquire); }
    void SetErrorSink(ErrorSink sink);  // empty: back to ReportUnhandled

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> queue_;
    std::vector<std::function<void()>> batch_;  // reused between drains
    std::atomic<bool> pending_{false};
    std::atomic<bool> draining_{false};
    std::mutex sinkMutex_;
    ErrorSink sink_;
};

// A fixed set of worker threads. Work runs in posting order (as workers free
// up). Shutdown (also run by the destructor) refuses new work, lets the workers
// finish everything already queued, then joins them: nothing accepted is
// dropped. An exception from work goes to the error sink and the worker goes
// on.
class ThreadPool final : public Executor {
public:
    explicit ThreadPool(size_t workers, std::string name = "rt-pool");
    ~ThreadPool() override;
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // False (and the work dropped) once shutdown has begun.
    bool TryPost(std::function<void()> work);
    void Post(std::function<void()> work) override { TryPost(std::move(work)); }
    // Idempotent. Calling it from one of the pool's own workers throws
    // InvalidOperationException (it would wait for itself).
    void Shutdown();
    size_t Size() const { return workerIds_.size(); }
    void SetErrorSink(ErrorSink sink);

private:
    void Run();

    std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
    std::vector<std::thread::id> workerIds_;  // fixed after construction
    std::mutex joinMutex_;
    ErrorSink sink_;
};

// Starts a thread that carries `name` (cut to the 15 bytes the system keeps).
// An exception escaping fn is reported (ReportUnhandled) instead of ending the
// process. The caller joins or detaches the thread.
std::thread StartNamedThread(std::string name, std::function<void()> fn);
// The calling thread's system name.
std::string CurrentThreadName();

}  // namespace rt
