/*
 * Holds work until its due time on a simulated clock and runs it when pumped, on the pumping
 * thread or on one worker thread. After files an item, Pump takes due items out one by one, and
 * Deliver runs or queues them. mutex_ covers the items and the clock, workerMutex_ the queue and
 * its counters. Neither is held while work runs, so work may schedule more.
 */
#include "vendor/Timeline.h"

#include <algorithm>
#include <exception>

#include "runtime/core/Executor.h"
#include "runtime/core/Threads.h"

namespace sim {

namespace {
// Without the catch, an exception on the worker would end the process, and one on the pumping
// thread would break off the pump with due work left.
void RunGuarded(const std::function<void()>& work, const char* where) {
    try {
        work();
    } catch (...) {
        rt::ReportUnhandled(where, std::current_exception());
    }
}
}  // namespace

Timeline::Timeline(std::string threadName) : threadName_(std::move(threadName)) {}

Timeline::~Timeline() {
    {
        std::lock_guard lock(workerMutex_);
        stopping_ = true;
    }
    workerWake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void Timeline::After(double delay, CallbackThread thread, std::function<void()> work) {
    if (!work) return;
    std::lock_guard lock(mutex_);
    items_.push_back({now_ + std::max(0.0, delay), ++seq_, thread, std::move(work)});
}

double Timeline::Now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

size_t Timeline::Pending() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

void Timeline::Pump(double now) {
    {
        std::lock_guard lock(mutex_);
        if (now > now_) now_ = now;
    }
    for (;;) {
        Item next;
        {
            std::lock_guard lock(mutex_);
            // Searched afresh each round, so due work added by a callback is found. The clock has
            // already moved: in Pump(10), work due at 8 that calls After(1) gets 11, not 9, and
            // waits for a later pump.
            auto it = std::min_element(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
                return a.due != b.due ? a.due < b.due : a.seq < b.seq;
            });
            if (it == items_.end() || it->due > now_) return;
            next = std::move(*it);
            items_.erase(it);
        }
        Deliver(next.thread, std::move(next.work));
    }
}

void Timeline::Deliver(CallbackThread thread, std::function<void()> work) {
    if (thread == CallbackThread::Caller) {
        RunGuarded(work, "stand-in SDK callback");
        return;
    }
    uint64_t ticket;
    {
        std::lock_guard lock(workerMutex_);
        if (stopping_) return;
        // Started on first need, so a time line with only Caller work has no thread. The new
        // thread blocks on workerMutex_ until this scope ends.
        if (!worker_.joinable())
            worker_ = rt::StartNamedThread(threadName_, [this] { WorkerLoop(); });
        workerQueue_.push_back(std::move(work));
        ticket = ++posted_;
    }
    workerWake_.notify_one();
    if (thread == CallbackThread::Foreign) {
        std::unique_lock lock(workerMutex_);
        workerIdle_.wait(lock, [&] { return finished_ >= ticket || stopping_; });
    }
}

void Timeline::WorkerLoop() {
    std::unique_lock lock(workerMutex_);
    for (;;) {
        workerWake_.wait(lock, [&] { return stopping_ || !workerQueue_.empty(); });
        if (workerQueue_.empty()) return;  // stopping and nothing left
        auto work = std::move(workerQueue_.front());
        workerQueue_.pop_front();
        workerBusy_ = true;
        lock.unlock();
        RunGuarded(work, "stand-in SDK thread");
        lock.lock();
        workerBusy_ = false;
        ++finished_;
        workerIdle_.notify_all();
    }
}

// Must not be called from work on the SDK thread: that work counts as finished only after it
// returns, so the wait would not end.
void Timeline::WaitIdle() {
    std::unique_lock lock(workerMutex_);
    workerIdle_.wait(lock, [&] { return finished_ >= posted_ || stopping_; });
}

void Timeline::Clear() {
    {
        std::lock_guard lock(mutex_);
        items_.clear();
        now_ = 0;
    }
    {
        std::lock_guard lock(workerMutex_);
        // Dropped work counts as finished, or WaitIdle would never see finished_ reach posted_.
        // With posted_ 7, finished_ 4, one item running and two queued, this gives 6, and the
        // running item makes it 7.
        finished_ += workerQueue_.size();
        workerQueue_.clear();
    }
    workerIdle_.notify_all();
    WaitIdle();
}

}  // namespace sim
