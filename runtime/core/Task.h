#pragma once
// A small task: a value (or failure, or cancellation) that arrives later,
// completed through a TaskCompletionSource from any thread. Continuations run
// on the executor chosen when they are attached (inline, the main-thread
// queue, a pool), which is how other layers wait on a task without blocking.
//
// When every TaskCompletionSource of a pending task is gone, nobody can
// complete it any more, so it is canceled instead of staying pending forever.

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/core/Exceptions.h"
#include "runtime/core/Executor.h"

namespace rt {

enum class TaskStatus { Pending, RanToCompletion, Faulted, Canceled };

template <class T>
class Task;
template <class T>
class TaskCompletionSource;

namespace detail {
struct TaskUnit {};

template <class T>
struct TaskResultRef {
    using type = const T&;
};
template <>
struct TaskResultRef<void> {
    using type = void;
};

template <class T>
struct TaskState {
    using Stored = std::conditional_t<std::is_void_v<T>, TaskUnit, T>;

    std::mutex mutex;
    std::condition_variable done;
    std::atomic<TaskStatus> status{TaskStatus::Pending};
    std::optional<Stored> value;
    std::exception_ptr error;
    std::vector<std::pair<std::function<void()>, Executor*>> continuations;

    template <class Set>
    bool Complete(TaskStatus to, Set&& set) {
        decltype(continuations) run;
        {
            std::lock_guard lock(mutex);
            if (status.load(std::memory_order_relaxed) != TaskStatus::Pending) return false;
            set();
            status.store(to, std::memory_order_release);
            run.swap(continuations);
        }
        done.notify_all();
        for (auto& [fn, ex] : run) ex->Post(std::move(fn));
        return true;
    }

    void OnCompleted(std::function<void()> fn, Executor& ex) {
        {
            std::lock_guard lock(mutex);
            if (status.load(std::memory_order_relaxed) == TaskStatus::Pending) {
                continuations.emplace_back(std::move(fn), &ex);
                return;
            }
        }
        ex.Post(std::move(fn));
    }
};

// Shared by the copies of one TaskCompletionSource; cancels an abandoned task.
template <class T>
struct TaskProducer {
    std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();
    ~TaskProducer() {
        state->Complete(TaskStatus::Canceled, [] {});
    }
};

}  // namespace detail

template <class T>
class Task {
public:
    using ValueType = T;
    using Result_t = typename detail::TaskResultRef<T>::type;

    Task() = default;  // no task: Valid() is false
    bool Valid() const { return state_ != nullptr; }

    TaskStatus Status() const {
        return state_ ? state_->status.load(std::memory_order_acquire) : TaskStatus::Pending;
    }
    bool IsCompleted() const { return Status() != TaskStatus::Pending; }
    bool IsCompletedSuccessfully() const { return Status() == TaskStatus::RanToCompletion; }
    bool IsFaulted() const { return Status() == TaskStatus::Faulted; }
    bool IsCanceled() const { return Status() == TaskStatus::Canceled; }
    // The stored failure of a faulted task, else null.
    std::exception_ptr Exception() const { return IsFaulted() ? state_->error : nullptr; }

    // The value of a completed task. A faulted task rethrows its exception, a
    // canceled one throws TaskCanceledException. Never blocks: a task that has
    // not completed throws InvalidOperationException (use Wait or OnCompleted).
    Result_t Result() const {
        switch (Status()) {
            case TaskStatus::RanToCompletion:
                if constexpr (!std::is_void_v<T>)
                    return *state_->value;
                else
                    return;
            case TaskStatus::Faulted:
                std::rethrow_exception(state_->error);
            case TaskStatus::Canceled:
                throw TaskCanceledException();
            case TaskStatus::Pending:
                break;
        }
        throw InvalidOperationException("The task has not completed.");
    }

    // Blocks until the task completes. Only for worker threads: a main thread
    // waiting on work that completes through the main-thread queue never wakes.
    void Wait() const {
        if (!state_) throw InvalidOperationException("The task has not completed.");
        std::unique_lock lock(state_->mutex);
        state_->done.wait(lock, [&] {
            return state_->status.load(std::memory_order_relaxed) != TaskStatus::Pending;
        });
    }

    // Posts fn to ex once the task has completed (at once if it already has).
    void OnCompleted(std::function<void()> fn, Executor& ex) const {
        if (!state_) throw InvalidOperationException("The task has not completed.");
        state_->OnCompleted(std::move(fn), ex);
    }

    // Runs fn(this task) on ex after completion; the returned task holds what
    // fn returns, or what it throws.
    template <class F>
    auto ContinueWith(F fn, Executor& ex) const -> Task<std::invoke_result_t<F&, const Task&>> {
        using R = std::invoke_result_t<F&, const Task&>;
        TaskCompletionSource<R> next;
        Task self = *this;
        OnCompleted(
            [self, next, fn = std::move(fn)]() mutable {
                try {
                    if constexpr (std::is_void_v<R>) {
                        fn(self);
                        next.TrySetResult();
                    } else {
                        next.TrySetResult(fn(self));
                    }
                } catch (...) {
                    next.TrySetException(std::current_exception());
                }
            },
            ex);
        return next.GetTask();
    }

    template <class U = T>
    requires(!std::is_void_v<U>) static Task FromResult(std::type_identity_t<U> value) {
        TaskCompletionSource<T> s;
        s.SetResult(std::move(value));
        return s.GetTask();
    }
    static Task CompletedTask() requires std::is_void_v<T> {
        TaskCompletionSource<T> s;
        s.SetResult();
        return s.GetTask();
    }
    static Task FromException(std::exception_ptr e) {
        TaskCompletionSource<T> s;
        s.SetException(std::move(e));
        return s.GetTask();
    }
    static Task FromCanceled() {
        TaskCompletionSource<T> s;
        s.SetCanceled();
        return s.GetTask();
    }

private:
    friend class TaskCompletionSource<T>;
    explicit Task(std::shared_ptr<detail::TaskState<T>> s) : state_(std::move(s)) {}
    std::shared_ptr<detail::TaskState<T>> state_;
};

// The producer side. Copies share the task; completing twice is refused
// (Set* throws InvalidOperationException, TrySet* answers false).
template <class T>
class TaskCompletionSource {
public:
    TaskCompletionSource() : producer_(std::make_shared<detail::TaskProducer<T>>()) {}

    Task<T> GetTask() const { return Task<T>(producer_->state); }

    template <class U = T>
    requires(!std::is_void_v<U>) bool TrySetResult(std::type_identity_t<U> value) {
        auto& s = *producer_->state;
        return s.Complete(TaskStatus::RanToCompletion, [&] { s.value.emplace(std::move(value)); });
    }
    bool TrySetResult() requires std::is_void_v<T> {
        auto& s = *producer_->state;
        return s.Complete(TaskStatus::RanToCompletion, [&] { s.value.emplace(); });
    }
    bool TrySetException(std::exception_ptr e) {
        if (!e) e = std::make_exception_ptr(ArgumentNullException("exception"));
        auto& s = *producer_->state;
        return s.Complete(TaskStatus::Faulted, [&] { s.error = std::move(e); });
    }
    template <class E>
    requires std::is_base_of_v<std::exception, E>
    bool TrySetException(const E& e) { return TrySetException(std::make_exception_ptr(e)); }
    bool TrySetCanceled() {
        return producer_->state->Complete(TaskStatus::Canceled, [] {});
    }

    template <class U = T>
    requires(!std::is_void_v<U>) void SetResult(std::type_identity_t<U> value) {
        Check(TrySetResult(std::move(value)));
    }
    void SetResult() requires std::is_void_v<T> { Check(TrySetResult()); }
    void SetException(std::exception_ptr e) { Check(TrySetException(std::move(e))); }
    template <class E>
    requires std::is_base_of_v<std::exception, E>
    void SetException(const E& e) { Check(TrySetException(e)); }
    void SetCanceled() { Check(TrySetCanceled()); }

private:
    static void Check(bool ok) {
        if (!ok)
            throw InvalidOperationException(
                "An attempt was made to transition a task to a final state when it had "
                "already completed.");
    }
    std::shared_ptr<detail::TaskProducer<T>> producer_;
};

}  // namespace rt
