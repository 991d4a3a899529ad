/*
 * Runs posted work before Post returns and sends whatever it throws to a process-wide handler.
 * Setter and reporter share that handler through one mutex-guarded slot. With no handler set, or
 * one that throws, the report goes to stderr.
 */
#include "runtime/core/Executor.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/core/Exceptions.h"

namespace rt {

namespace {
std::mutex& HandlerMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<const UnhandledHandler>& HandlerSlot() {
    static std::shared_ptr<const UnhandledHandler> h;
    return h;
}
}  // namespace

InlineExecutor& InlineExecutor::Instance() {
    static InlineExecutor e;
    return e;
}

void InlineExecutor::Post(std::function<void()> work) {
    if (!work) return;
    try {
        work();
    } catch (...) {
        ReportUnhandled("inline executor", std::current_exception());
    }
}

void SetUnhandledHandler(UnhandledHandler handler) {
    auto p = handler ? std::make_shared<const UnhandledHandler>(std::move(handler)) : nullptr;
    std::lock_guard lock(HandlerMutex());
    HandlerSlot() = std::move(p);
}

void ReportUnhandled(std::string_view where, const std::exception_ptr& error) {
    std::shared_ptr<const UnhandledHandler> h;
    {
        std::lock_guard lock(HandlerMutex());
        // Copying the pointer lets the handler run outside the lock, so it may itself call
        // SetUnhandledHandler without deadlocking, and it stays alive if another thread replaces
        // it meanwhile.
        h = HandlerSlot();
    }
    if (h) {
        try {
            (*h)(where, error);
            return;
        } catch (...) {
            // A failing handler must not take the caller down; fall back to stderr.
        }
    }
    std::string line = "Unhandled exception in ";
    line.append(where);
    line += ": " + DescribeException(error) + "\n";
    std::fputs(line.c_str(), stderr);
}

}  // namespace rt
