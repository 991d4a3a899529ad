#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "runtime/core/Event.h"

namespace {

TEST(EventTest, SubscribeRaiseUnsubscribeByToken) {
    rt::Event<int> e;
    std::vector<int> seen;
    auto a = e.Subscribe([&](int v) { seen.push_back(v); });
    auto b = e.Subscribe([&](int v) { seen.push_back(v * 10); });
    EXPECT_FALSE(e.Subscribe(nullptr));  // an empty handler adds nothing
    EXPECT_EQ(e.Count(), 2u);
    e.Raise(1);
    EXPECT_TRUE(e.Unsubscribe(a));
    EXPECT_FALSE(e.Unsubscribe(a));
    e.Raise(2);
    EXPECT_EQ(seen, (std::vector<int>{1, 10, 20}));

    // A token only removes its own subscription, even on another event.
    rt::Event<int> other;
    other.Subscribe([](int) {});
    EXPECT_FALSE(other.Unsubscribe(b));
    EXPECT_EQ(other.Count(), 1u);
    e.Clear();
    EXPECT_TRUE(e.Empty());
}

TEST(EventTest, ReferenceArgumentsReachEveryHandler) {
    rt::Event<int&, const std::string&> e;
    e.Subscribe([](int& total, const std::string& s) { total += int(s.size()); });
    e.Subscribe([](int& total, const std::string&) { total *= 2; });
    int total = 1;
    e.Raise(total, std::string("abc"));
    EXPECT_EQ(total, 8);
}

// What a handler does to the event while it is being raised.
TEST(EventTest, ReentrantChangesFollowSnapshotSemantics) {
    rt::Event<> e;
    std::vector<std::string> log;
    rt::Subscription later, added;
    e.Subscribe([&] {
        log.push_back("first");
        e.Unsubscribe(later);  // not reached yet: must not run
        if (!added) added = e.Subscribe([&] { log.push_back("added"); });
    });
    auto self = std::make_shared<rt::Subscription>();
    *self = e.Subscribe([&, self] {
        log.push_back("self");
        e.Unsubscribe(*self);
    });
    later = e.Subscribe([&] { log.push_back("later"); });
    e.Raise();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "self"}));
    log.clear();
    e.Raise();  // the handler added during the first raise runs from now on
    EXPECT_EQ(log, (std::vector<std::string>{"first", "added"}));
}

TEST(EventTest, RaiseFromHandlerAndClearDuringRaise) {
    rt::Event<int> e;
    std::vector<int> seen;
    e.Subscribe([&](int depth) {
        seen.push_back(depth);
        if (depth < 3) e.Raise(depth + 1);
    });
    e.Raise(0);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));

    rt::Event<> c;
    int after = 0;
    c.Subscribe([&] { c.Clear(); });
    c.Subscribe([&] { ++after; });
    c.Raise();
    EXPECT_EQ(after, 0);
    EXPECT_EQ(c.Count(), 0u);
}

TEST(EventTest, HandlerExceptionPropagatesAndStopsThatRaise) {
    rt::Event<> e;
    int calls = 0;
    e.Subscribe([] { throw std::runtime_error("boom"); });
    e.Subscribe([&] { ++calls; });
    EXPECT_THROW(e.Raise(), std::runtime_error);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(e.Count(), 2u);
}

TEST(EventTest, ScopedSubscriptionEndsWithItsOwner) {
    rt::Event<> e;
    int calls = 0;
    {
        rt::ScopedSubscription s = e.SubscribeScoped([&] { ++calls; });
        rt::ScopedSubscription moved = std::move(s);
        EXPECT_FALSE(s);
        EXPECT_TRUE(moved);
        e.Raise();
    }
    e.Raise();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(e.Count(), 0u);

    // Release keeps the subscription alive past the scope.
    rt::Subscription kept;
    {
        auto s = e.SubscribeScoped([&] { ++calls; });
        kept = s.Release();
    }
    e.Raise();
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(e.Unsubscribe(kept));

    // Move-assigning over a live subscription ends the old one.
    rt::ScopedSubscription a = e.SubscribeScoped([&] { calls += 100; });
    a = e.SubscribeScoped([&] { calls += 1000; });
    e.Raise();
    EXPECT_EQ(calls, 1002);
}

TEST(EventTest, BagEndsAllSubscriptionsAndOutlivingEventsIsHarmless) {
    int calls = 0;
    rt::Event<> kept;
    rt::SubscriptionBag bag;
    {
        auto dying = std::make_unique<rt::Event<>>();
        bag += dying->SubscribeScoped([&] { ++calls; });
        bag += kept.SubscribeScoped([&] { ++calls; });
        bag += kept.SubscribeScoped([&] { ++calls; });
        dying->Raise();
        EXPECT_EQ(bag.Size(), 3u);
    }  // the first event is gone before the bag ends its subscription
    kept.Raise();
    EXPECT_EQ(calls, 3);
    bag.Clear();
    EXPECT_EQ(kept.Count(), 0u);

    rt::ScopedSubscription late;
    {
        rt::Event<> shortLived;
        late = shortLived.SubscribeScoped([] {});
    }
    late.Reset();  // no event left: nothing to do, nothing touched
    EXPECT_FALSE(late);
}

TEST(EventTest, MovedEventKeepsHandlersAndScopedTokens) {
    rt::Event<> a;
    int calls = 0;
    auto s = a.SubscribeScoped([&] { ++calls; });
    rt::Event<> b = std::move(a);
    b.Raise();
    a.Raise();  // the moved-from event is empty but usable
    EXPECT_EQ(calls, 1);
    s.Reset();
    EXPECT_EQ(b.Count(), 0u);
}

// Raisers and subscribers on several threads at once; a permanent handler must
// see every raise exactly once, and a removed handler never runs again on the
// thread that removed it.
TEST(EventTest, ConcurrentRaiseSubscribeAndUnsubscribe) {
    rt::Event<int> e;
    std::atomic<int> permanent{0};
    e.Subscribe([&](int) { permanent.fetch_add(1, std::memory_order_relaxed); });

    constexpr int kRaisers = 4, kRaises = 2000, kMutators = 3, kRounds = 300;
    std::atomic<bool> lateCall{false};
    std::vector<std::thread> threads;
    for (int r = 0; r < kRaisers; ++r)
        threads.emplace_back([&] {
            for (int i = 0; i < kRaises; ++i) e.Raise(i);
        });
    for (int m = 0; m < kMutators; ++m)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                auto removed = std::make_shared<std::atomic<bool>>(false);
                auto owner = std::this_thread::get_id();
                auto token = e.Subscribe([&lateCall, removed, owner](int) {
                    if (removed->load() && std::this_thread::get_id() == owner) lateCall = true;
                });
                e.Raise(-1);
                auto scoped = e.SubscribeScoped([](int) {});
                e.Unsubscribe(token);
                removed->store(true);
                e.Raise(-2);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(permanent.load(), kRaisers * kRaises + kMutators * kRounds * 2);
    EXPECT_FALSE(lateCall.load());
    EXPECT_EQ(e.Count(), 1u);
}

}  // namespace
