#pragma once
// Runs queued tasks one after another in a routine on the SDK's component
// host, one task at a time. Before each task it prunes the queue: a task
// that cancels the one queued just before it removes both, and in A-B-A
// the first A and the B go (the later A stays). While locked it waits.

#include <memory>
#include <utility>

#include "engine/core/Routine.h"
#include "sdk/core/Components/IComponentHostService.h"
#include "sdk/core/Helpers/ManagedQueue.h"
#include "sdk/core/Helpers/Semaphore.h"
#include "sdk/core/Log.h"
#include "sdk/core/Services/Core.h"
#include "sdk/core/Worker/Task.h"

namespace Quorvane::Worker {

template <class TTask = Task>
class Worker {
public:
    using TaskPtr = std::shared_ptr<TTask>;

    // The routine runs on the given host, or on the core's when none is given.
    explicit Worker(std::shared_ptr<Engine::IComponentHostService> host = nullptr)
        : host_(std::move(host)) {}
    ~Worker() {
        if (routine_.IsRunning()) routine_.Stop();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    const ManagedQueue<TaskPtr>& Tasks() const { return tasks_; }
    const TaskPtr& CurrentTask() const { return currentTask_; }
    int32_t LockDepth() const { return semaphore_.Value(); }
    bool IsLocked() const { return semaphore_.IsLocked(); }
    // Also while the routine's first step runs inside its start.
    bool IsRunning() const { return starting_ || routine_.IsRunning(); }

    // False when the task is dropped: the same as the one running with
    // nothing queued, or already queued ("Task already registered!").
    bool RegisterTask(TaskPtr task) {
        if (!task) return false;
        if (currentTask_ && IsRunning() && tasks_.Count() == 0 &&
            currentTask_->IsTheSameAs(*task))
            return false;
        if (tasks_.Contains(task)) {
            Log::Error("Task already registered!");
            return false;
        }
        tasks_.Enqueue(std::move(task));
        TryRunTasks();
        return true;
    }
    void RemoveTask(const TaskPtr& task) { tasks_.Remove(task); }
    void ClearTasks() { tasks_.Clear(); }

    void Lock() { semaphore_.Raise(); }
    void Unlock(bool runNow = true) {
        if (semaphore_.IsLocked()) semaphore_.Release();
        if (runNow && semaphore_.IsUnlocked()) TryRunTasks();
    }

    void TryRunTasks() {
        // A routine whose host went away counts as stopped.
        if (IsLocked() || IsRunning()) return;
        std::shared_ptr<Engine::IComponentHostService> host = host_ ? host_ : Core::HostService();
        if (!host) {
            Log::Error("The worker needs the component host to run its tasks.");
            return;
        }
        currentTask_.reset();
        starting_ = true;
        engine::RoutineHandle handle = host->StartRoutine(Run());
        starting_ = false;
        routine_ = handle;
    }

private:
    // Cancel-outs first, then A-B-A, each walk starting again from the front
    // after a removal; then the front task.
    TaskPtr NextTask() {
        auto& list = tasks_.List();
        for (bool again = true; again;) {
            again = false;
            for (auto it = list.begin(); it != list.end() && std::next(it) != list.end(); ++it) {
                auto later = std::next(it);
                if ((*later)->WouldCancel(**it)) {
                    list.erase(it, std::next(later));
                    again = true;
                    break;
                }
            }
        }
        for (bool again = true; again;) {
            again = false;
            for (auto it = list.begin(); it != list.end(); ++it) {
                auto second = std::next(it);
                if (second == list.end() || std::next(second) == list.end()) break;
                if ((*std::next(second))->IsTheSameAs(**it)) {
                    list.erase(it, std::next(second));
                    again = true;
                    break;
                }
            }
        }
        if (list.empty()) return nullptr;
        return tasks_.Dequeue();
    }

    engine::Routine Run() {
        for (;;) {
            while (IsLocked()) co_await engine::NextFrame{};
            TaskPtr task = NextTask();
            if (!task) break;
            currentTask_ = task;
            if (task->IsValidTask()) {
                task->Execute();
                while (!task->IsFinished()) co_await engine::NextFrame{};
            } else {
                task->Abort();
            }
            currentTask_.reset();
            if (tasks_.Count() == 0) break;
        }
    }

    std::shared_ptr<Engine::IComponentHostService> host_;
    Semaphore semaphore_;
    ManagedQueue<TaskPtr> tasks_;
    engine::RoutineHandle routine_;
    TaskPtr currentTask_;
    bool starting_ = false;
};

}  // namespace Quorvane::Worker
