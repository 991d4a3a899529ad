/*
 * Runs posted functions one at a time on a single worker thread, which the first accepted post
 * starts. Post files work in a map sorted by due time, Run sleeps until the earliest entry is due
 * and calls it with the mutex released, and WaitIdle blocks on a second condition that Run signals
 * once the queue is empty and nothing runs. One mutex guards the queue and the flags.
 */
#include "android/JavaThread.h"

#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "android/Java.h"
#include "runtime/core/Threads.h"

namespace android {

namespace {
using Clock = std::chrono::steady_clock;

class Worker {
public:
    ~Worker() {
        {
            // The flag is set under the lock so that Run cannot test it and then miss the wake-up.
            // A function already running is finished before the join returns.
            std::lock_guard lock(mutex_);
            stopping_ = true;
            queue_.clear();
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void Post(std::function<void()> fn, int delayMs) {
        if (!fn) return;
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        // The new thread blocks on the mutex in Run until this call has queued its entry.
        if (!thread_.joinable()) thread_ = rt::StartNamedThread("java-main", [this] { Run(); });
        auto due = Clock::now() + std::chrono::milliseconds(delayMs < 0 ? 0 : delayMs);
        // The sequence number keeps keys unique and runs entries with the same due time in posting
        // order.
        queue_.emplace(std::make_pair(due, ++sequence_), std::move(fn));
        wake_.notify_all();
    }

    bool IsWorker() const { return std::this_thread::get_id() == id_.load(); }

    bool WaitIdle(std::chrono::milliseconds timeout) {
        if (IsWorker()) return false;  // would wait for itself
        std::unique_lock lock(mutex_);
        return idle_.wait_for(lock, timeout, [&] { return queue_.empty() && !running_; });
    }

    void Clear() {
        std::lock_guard lock(mutex_);
        queue_.clear();
        if (!running_) idle_.notify_all();
    }

private:
    void Run() {
        id_ = std::this_thread::get_id();
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (queue_.empty()) {
                idle_.notify_all();
                wake_.wait(lock);
                continue;
            }
            auto first = queue_.begin();
            const Clock::time_point due = first->first.first;  // the entry may go while waiting
            if (due > Clock::now()) {
                wake_.wait_until(lock, due);
                continue;
            }
            auto fn = std::move(first->second);
            queue_.erase(first);
            running_ = true;
            lock.unlock();
            try {
                fn();
            } catch (const std::exception& e) {
                Bridge::Log(4, std::string("Uncaught exception on the Java thread: ") + e.what());
            } catch (...) {
                Bridge::Log(4, "Uncaught exception on the Java thread");
            }
            // Destroys the captures while the mutex is free, since a destructor among them may
            // post again, and before running_ drops, so WaitIdle covers them too.
            fn = nullptr;
            lock.lock();
            running_ = false;
            if (queue_.empty()) idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::map<std::pair<Clock::time_point, uint64_t>, std::function<void()>> queue_;
    uint64_t sequence_ = 0;
    bool running_ = false;
    bool stopping_ = false;
    std::atomic<std::thread::id> id_{};
    std::thread thread_;
};

Worker& TheWorker() {
    static Worker w;
    return w;
}
}  // namespace

void JavaThread::Post(std::function<void()> fn, int delayMs) {
    TheWorker().Post(std::move(fn), delayMs);
}
bool JavaThread::IsJavaThread() {
    return TheWorker().IsWorker();
}
bool JavaThread::WaitIdle(std::chrono::milliseconds timeout) {
    return TheWorker().WaitIdle(timeout);
}
void JavaThread::Clear() {
    TheWorker().Clear();
}

}  // namespace android
