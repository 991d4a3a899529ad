/*
 * Keeps the identity of the main thread and runs queued callbacks, either on whichever thread
 * calls Drain or on a fixed set of workers. Both queues take work under a mutex but run it with
 * that mutex released, so a callback may post more work to the queue it came from. Exceptions are
 * caught around each callback and go to a copied sink, or to ReportUnhandled when none is set.
 * Pool workers start through StartNamedThread, loop in Run and leave once Shutdown has set the
 * stop flag and the queue is empty.
 */
#include "runtime/core/Threads.h"

#include <pthread.h>

#include <algorithm>

#include "runtime/core/Exceptions.h"

namespace rt {

namespace {
std::atomic<std::thread::id>& MainId() {
    static std::atomic<std::thread::id> id{};
    return id;
}

void SetOwnName(const std::string& name) {
    // The kernel keeps 15 bytes plus the terminator; cut on a UTF-8 boundary.
    size_t n = std::min<size_t>(name.size(), 15);
    while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    pthread_setname_np(pthread_self(), name.substr(0, n).c_str());
}
}  // namespace

void MainThread::Set() {
    MainId().store(std::this_thread::get_id(), std::memory_order_release);
}

bool MainThread::IsMainThread() {
    auto id = MainId().load(std::memory_order_acquire);
    return id != std::thread::id{} && id == std::this_thread::get_id();
}

std::thread::id MainThread::Id() {
    return MainId().load(std::memory_order_acquire);
}

// ---- main-thread queue --------------------------------------------------

MainThreadQueue& MainThreadQueue::Main() {
    static MainThreadQueue q;
    return q;
}

void MainThreadQueue::Post(std::function<void()> work) {
    if (!work) return;
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    pending_.store(true, std::memory_order_release);
}

void MainThreadQueue::SetErrorSink(ErrorSink sink) {
    std::lock_guard lock(sinkMutex_);
    sink_ = std::move(sink);
}

size_t MainThreadQueue::Drain() {
    if (!pending_.load(std::memory_order_acquire)) return 0;
    // The exchange makes one caller the owner of batch_, which is used without a lock below. A
    // nested or concurrent call sees true and leaves.
    if (draining_.exchange(true, std::memory_order_acquire)) return 0;
    {
        std::lock_guard lock(mutex_);
        batch_.swap(queue_);
        // Cleared under the same lock as the swap; otherwise a Post between the two could have its
        // flag wiped and its work left waiting for a later Post.
        pending_.store(false, std::memory_order_release);
    }
    size_t ran = 0;
    for (auto& work : batch_) {
        ++ran;
        try {
            work();
        } catch (...) {
            ErrorSink sink;
            {
                // Copied so the sink runs unlocked and may itself call SetErrorSink without
                // deadlock.
                std::lock_guard lock(sinkMutex_);
                sink = sink_;
            }
            auto error = std::current_exception();
            if (sink) {
                try {
                    sink(error);
                } catch (...) {
                    ReportUnhandled("main-thread queue error sink", std::current_exception());
                }
            } else {
                ReportUnhandled("main-thread queue", error);
            }
        }
    }
    // Must come before draining_ is released: the next swap hands this vector to queue_, and
    // leftovers would run again. Clearing keeps the capacity for reuse.
    batch_.clear();
    draining_.store(false, std::memory_order_release);
    return ran;
}

// ---- thread pool ------------------------------------------------------------

ThreadPool::ThreadPool(size_t workers, std::string name) : name_(std::move(name)) {
    // With no workers, accepted work would sit in the queue forever.
    if (workers == 0) workers = 1;
    workers_.reserve(workers);
    for (size_t i = 0; i < workers; ++i) {
        workers_.push_back(StartNamedThread(name_, [this] { Run(); }));
        // Ids are kept apart because a joined std::thread reports a default id; Size() and the
        // self check in Shutdown still work afterwards.
        workerIds_.push_back(workers_.back().get_id());
    }
}

ThreadPool::~ThreadPool() {
    Shutdown();
}

bool ThreadPool::TryPost(std::function<void()> work) {
    if (!work) return false;
    {
        std::lock_guard lock(mutex_);
        // Tested under the lock that guards the push, so work is either refused or queued before
        // the workers can see the stop flag.
        if (stopping_) return false;
        queue_.push_back(std::move(work));
    }
    wake_.notify_one();
    return true;
}

void ThreadPool::SetErrorSink(ErrorSink sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

void ThreadPool::Run() {
    for (;;) {
        // Declared inside the loop so each callback and its captures are destroyed before the
        // worker waits again, outside the lock.
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping and nothing left
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            work();
        } catch (...) {
            auto error = std::current_exception();
            ErrorSink sink;
            {
                std::lock_guard lock(mutex_);
                sink = sink_;
            }
            if (sink) {
                try {
                    sink(error);
                } catch (...) {
                    ReportUnhandled(name_, std::current_exception());
                }
            } else {
                ReportUnhandled(name_, error);
            }
        }
    }
}

void ThreadPool::Shutdown() {
    auto self = std::this_thread::get_id();
    for (const auto& id : workerIds_)
        if (id == self)
            throw InvalidOperationException(
                "A thread pool cannot be shut down from its own worker.");
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so a worker cannot miss the wake-up between testing the condition
        // and going to sleep.
        stopping_ = true;
    }
    wake_.notify_all();
    // Serialises concurrent callers: the second waits for the joins, then finds nothing joinable.
    std::lock_guard join(joinMutex_);
    for (auto& t : workers_)
        if (t.joinable()) t.join();
}

// ---- named threads ------------------------------------------------------------

std::thread StartNamedThread(std::string name, std::function<void()> fn) {
    return std::thread([name = std::move(name), fn = std::move(fn)] {
        SetOwnName(name);
        if (!fn) return;
        try {
            fn();
        } catch (...) {
            ReportUnhandled(name, std::current_exception());
        }
    });
}

std::string CurrentThreadName() {
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    return buf;
}

}  // namespace rt
