#pragma once
// The simulated time line of a stand-in SDK: work due at a time, run when the
// host pumps it with the current time. A stand-in never calls back from
// inside one of its own calls; everything it reports waits for a pump.
//
// Where a callback runs:
//   Caller        on the thread that pumps (the host's main thread);
//   Foreign       on the SDK's own thread, and the pump waits until it has
//                 run, so timing stays exactly as scripted;
//   ForeignAsync  on the SDK's own thread, the pump does not wait; a host on
//                 a manual clock waits for the thread between frames
//                 (WaitIdle), or simulated time would race ahead of it.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

enum class CallbackThread { Caller, Foreign, ForeignAsync };

class Timeline {
public:
    explicit Timeline(std::string threadName);
    ~Timeline();
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;

    // Runs `work` at the first pump at least `delay` seconds after the last
    // pumped time (never before the next pump). Safe from any thread.
    void After(double delay, CallbackThread thread, std::function<void()> work);
    // Runs everything due by `now`, in due order (then in scheduling order);
    // work scheduled meanwhile for `now` or earlier runs in the same pump.
    // Time never goes back.
    void Pump(double now);
    double Now() const;
    size_t Pending() const;
    // Blocks until the SDK thread has run everything handed to it so far.
    void WaitIdle();
    // Drops everything not yet run, waits for the SDK thread to be idle and
    // starts the time over at 0 (a new host clock).
    void Clear();

private:
    struct Item {
        double due;
        uint64_t seq;
        CallbackThread thread;
        std::function<void()> work;
    };
    void Deliver(CallbackThread thread, std::function<void()> work);
    void WorkerLoop();

    mutable std::mutex mutex_;
    std::vector<Item> items_;
    double now_ = 0;
    uint64_t seq_ = 0;

    std::string threadName_;
    std::mutex workerMutex_;
    std::condition_variable workerWake_, workerIdle_;
    std::deque<std::function<void()>> workerQueue_;
    bool workerBusy_ = false;
    bool stopping_ = false;
    uint64_t finished_ = 0, posted_ = 0;
    std::thread worker_;
};

}  // namespace sim
