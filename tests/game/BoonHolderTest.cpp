/*
 * Checks what a BoonHolder keeps and what it announces: stack counts, traits, prerequisites, and
 * the events raised when boons come and go. A successful add is counted first, then raised on the
 * BoonAdded channel of BoonEvents, then on the holder's own event. Offers travel the same
 * channels: a holder raises a request, and the BoonManager answers it with a fulfilled event while
 * that request is still being raised. The channels are reached through BoonEvents::Current() and
 * not through a holder, so one listener hears every holder and the order of subscribing decides
 * who hears first.
 */
#include <gtest/gtest.h>

#include "BoonTestSupport.h"
#include "engine/core/Debug.h"

using namespace boon_test;
using BoonSystem::BoonEvents;

TEST_F(BoonTest, StackLimitsAndRemoval) {
    // limit, adds, expected count, events raised
    struct Case {
        int limit;
        int adds;
        int count;
        int events;
    };
    // With limit 0 the first add still goes in and only the second is refused, hence a count of 1.
    // With limit 2 and three adds, the third is refused and raises neither event.
    for (Case c : {Case{2, 3, 2, 2}, Case{0, 2, 1, 1}, Case{1, 1, 1, 1}, Case{5, 4, 4, 4}}) {
        auto* boon = Boon("Saw", c.limit);
        BoonHolder* h = Holder();
        int channel = 0, holderEvent = 0;
        uint64_t sub = BoonEvents::Current().BoonAdded.Subscribe([&](const auto&) { ++channel; });
        h->BoonAdded.AddListener([&](BoonDefinition*) { ++holderEvent; });
        engine::LogCapture logs;
        for (int i = 0; i < c.adds; ++i) h->AddBoon(boon);
        EXPECT_EQ(h->GetBoonStackCount(boon), c.count) << "limit " << c.limit;
        EXPECT_EQ(channel, c.events);
        EXPECT_EQ(holderEvent, c.events);
        // The warning is expected exactly when an add was refused: 3 adds against 2 events logs
        // it, 4 against 4 does not.
        EXPECT_EQ(logs.Contains(engine::LogType::Warning,
                                "[BoonHolder] Stack count limit reached for Saw"),
                  c.adds > c.events);
        EXPECT_EQ(h->CanGetBoon(boon), c.count < c.limit);
        // The listener refers to this pass's channel counter, so it must go before the counter
        // does; otherwise the next pass would call it with a dead reference.
        BoonEvents::Current().BoonAdded.Unsubscribe(sub);
    }

    auto* boon = Boon("Saw", 3);
    BoonHolder* h = Holder();
    h->AddBoon(boon);
    h->AddBoon(boon);
    int removed = 0;
    h->BoonRemoved.AddListener([&](BoonDefinition*) { ++removed; });
    h->RemoveBoon(boon);
    // Both stacks go in one call, with a single event for the boon rather than one per stack.
    EXPECT_EQ(removed, 1);
    EXPECT_TRUE(h->BoonRegistry().empty());
    h->AddBoon(boon);  // starts again at 1
    EXPECT_EQ(h->GetBoonStackCount(boon), 1);
    engine::LogCapture logs;
    h->RemoveBoon(Boon("Other", 1));
    EXPECT_TRUE(logs.Contains("Boon Other not found Car "));
    // Removing a boon that is not held logs a message but raises no event, so the count stays at
    // 1.
    EXPECT_EQ(removed, 1);
}

TEST_F(BoonTest, HolderOrderCountsAndInvariant) {
    auto* a = Boon("A", 3);
    auto* b = Boon("B", 3);
    BoonHolder* h = Holder();
    h->AddBoon(b);
    h->AddBoon(a);
    h->AddBoon(b);
    // Order follows the first add of each boon; the second B only raises its count and does not
    // move or repeat it.
    EXPECT_EQ(h->BoonRegistry(), (std::vector<BoonDefinition*>{b, a}));
    // A count below 1 would leave a held boon uncounted.
    h->SetBoonStackCount(a, 0);
    EXPECT_EQ(h->GetBoonStackCount(a), 1);
    h->SetBoonStackCount(a, 3);
    EXPECT_EQ(h->GetBoonStackCount(a), 3);
    h->SetBoonStackCount(Boon("C", 1), 2);  // not held: nothing
    EXPECT_EQ(h->BoonRegistry().size(), 2u);

    // Boons listed in data start counted once, without repeats.
    auto& o = hw.GetWorld().CreateObject("Preset");
    // The object stays inactive while the list is filled, so the holder finds its boons in place
    // when it is activated.
    o.SetActive(false);
    auto* preset = o.AddComponent<BoonHolder>();
    preset->boons = {a, a, b};
    o.SetActive(true);
    EXPECT_EQ(preset->BoonRegistry(), (std::vector<BoonDefinition*>{a, b}));
    EXPECT_EQ(preset->GetBoonStackCount(a), 1);
}

TEST_F(BoonTest, PrerequisitesAndTraits) {
    BoonTrait* weapon = Trait("Weapon");
    BoonTrait* gun = Trait("Gun", weapon);
    auto* base = Boon("Base", 1);
    auto* upgrade = Boon("Upgrade", 1);
    upgrade->_prerequisite = base;
    upgrade->_requiredTraits = {weapon};
    auto* gunOnly = Boon("GunOnly", 1);
    gunOnly->_requiredTraits = {gun};

    BoonHolder* h = Holder();
    h->_traits = {gun};                    // a subtype satisfies a requirement for its super type
    EXPECT_FALSE(h->CanGetBoon(upgrade));  // prerequisite missing
    h->AddBoon(base);
    EXPECT_TRUE(h->CanGetBoon(upgrade));
    // An empty list of requirements is met by any holder.
    EXPECT_TRUE(h->HasTraits({}));

    BoonHolder* general = Holder("Walker");
    general->_traits = {weapon};
    engine::LogCapture logs;
    // The match runs one way only: a holder with the general Weapon does not meet a requirement
    // for the narrower Gun.
    EXPECT_FALSE(general->CanGetBoon(gunOnly));
    EXPECT_TRUE(logs.Contains("Walker does not have trait Gun"));

    // Adding a trait already covered by a held subtype adds nothing.
    h->AddTrait(weapon);
    EXPECT_EQ(h->Traits(), (std::vector<BoonTrait*>{gun}));
    // Unlike the case above, Gun is not covered by the held Weapon, so it is added and both are
    // held until the next line.
    general->AddTrait(gun);
    general->RemoveTrait(weapon);  // exactly that trait; its subtype stays
    EXPECT_EQ(general->Traits(), (std::vector<BoonTrait*>{gun}));

    BoonSystem::StandardEffects::AddBoonTrait add;
    add.trait = Trait("Fire");
    add.ApplyTo(general, 1);
    EXPECT_TRUE(general->HasTrait(add.trait));
    add.RemoveFrom(general, 1);
    // Only Gun is left: undoing the effect took away Fire, the trait it had added, and nothing
    // else.
    EXPECT_EQ(general->Traits().size(), 1u);
}

TEST_F(BoonTest, ChannelsRunInSubscriptionOrderOverASnapshot) {
    auto& ch = BoonEvents::Current().SelectionScreenOpened;
    std::vector<std::string> order;
    ch.Raise();  // nobody listening: nothing happens
    uint64_t first = ch.Subscribe([&](const auto&) { order.push_back("first"); });
    auto twice = [&](const auto&) { order.push_back("twice"); };
    ch.Subscribe(twice);
    // The same callable subscribed again is a second registration with its own token, so it runs
    // twice per raise and each copy can be removed alone.
    uint64_t second = ch.Subscribe(twice);
    // A listener that unsubscribes another still lets this raise reach it.
    ch.Subscribe([&](const auto&) { ch.Unsubscribe(first); });
    ch.Raise();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "twice", "twice"}));
    order.clear();
    ch.Raise();
    // The removal made during the last raise shows now. The listener that made it runs again with
    // a token already gone, which changes nothing.
    EXPECT_EQ(order, (std::vector<std::string>{"twice", "twice"}));
    ch.Unsubscribe(second);
    order.clear();
    ch.Raise();
    EXPECT_EQ(order, (std::vector<std::string>{"twice"}));
    ch.Dispose();
    order.clear();
    ch.Raise();
    EXPECT_TRUE(order.empty());
    ch.Subscribe([&](const auto&) { order.push_back("again"); });  // still usable
    ch.Raise();
    EXPECT_EQ(order, (std::vector<std::string>{"again"}));
    // The remaining listener refers to the local order, so it is dropped before order goes out of
    // scope.
    ch.Dispose();
}

TEST_F(BoonTest, AdditionReachesTheChannelBeforeTheHolderEvent) {
    auto* a = Boon("A", 2);
    BoonHolder* h = Holder();
    std::vector<std::string> order;
    BoonEvents::Current().BoonAdded.Subscribe([&](const BoonSystem::EventBoonAdded& e) {
        EXPECT_EQ(e.BoonDefinition, a);
        EXPECT_EQ(e.Holder, h);
        EXPECT_EQ(h->GetBoonStackCount(a), 1);  // counted before either is raised
        order.push_back("channel");
    });
    h->BoonAdded.AddListener([&](BoonDefinition*) { order.push_back("holder"); });
    h->AddBoon(a);
    EXPECT_EQ(order, (std::vector<std::string>{"channel", "holder"}));
}

TEST_F(BoonTest, ManagerAnswersRequestsAndKeepsOthersListeners) {
    auto* a = Boon("A", 1);
    auto* b = Boon("B", 1);
    auto& mo = hw.GetWorld().CreateObject("Boons");
    auto* manager = mo.AddComponent<BoonManager>();
    manager->_pools = {Pool("Default", {{a, 1}, {b, 1}})};
    EXPECT_EQ(BoonManager::Instance(), manager);
    EXPECT_EQ(BoonManager::Pools().size(), 1u);

    BoonHolder* h = Holder();
    std::vector<std::string> order;
    std::vector<BoonSystem::EventBoonsRequestFulfilled> offers;
    BoonEvents::Current().BoonsRequested.Subscribe([&](const auto& r) {
        EXPECT_EQ(r.total, 3);
        order.push_back("requested");
    });
    BoonEvents::Current().BoonsRequestFulfilled.Subscribe(
        [&](const BoonSystem::EventBoonsRequestFulfilled& f) {
            order.push_back("fulfilled");
            // The event is copied so that its boons can be checked after the raise has ended.
            offers.push_back(f);
        });
    engine::LogCapture logs;
    h->RequestBoons();
    EXPECT_TRUE(logs.Contains("About to request Car"));
    // The manager subscribed first, so it answers before the later listener
    // hears the request.
    EXPECT_EQ(order, (std::vector<std::string>{"fulfilled", "requested"}));
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].holder, h);
    // Three were requested but the pool has two usable boons, so the offer is shorter rather than
    // padded.
    EXPECT_EQ(offers[0].boons.size(), 2u);

    // A request for boons outside the pools still announces an empty offer.
    BoonEvents::Current().BoonsRequested.Raise({3, h, std::vector<BoonDefinition*>{Boon("Z", 1)}});
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_TRUE(offers[1].boons.empty());

    // Destroyed with its stage, it leaves the screen's listeners in place.
    engine::DestroyImmediate(mo);
    EXPECT_EQ(BoonManager::Instance(), nullptr);
    // One listener is left on each channel, the test's own; the manager removed its subscription
    // alone and did not dispose of the channel.
    EXPECT_EQ(BoonEvents::Current().BoonsRequested.ListenerCount(), 1u);
    EXPECT_EQ(BoonEvents::Current().BoonsRequestFulfilled.ListenerCount(), 1u);
    h->RequestBoons();
    EXPECT_EQ(offers.size(), 2u);  // nobody answers any more
}
