// Two worlds in one process (a window and a headless run, or a test run
// twice) keep their objects, handles and per-world state apart.

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Engine.h"

using namespace engine;

namespace {

class Marker : public Behaviour {};

struct Tally {
    int count = 0;
    static inline int destroyed = 0;
    ~Tally() { ++destroyed; }
};

// Reads its world's tally when it goes: contexts outlive the objects.
class TallyReader : public Behaviour {
public:
    static inline int seen = -1;
    void OnDestroy() override { seen = GetObject().GetWorld().Context<Tally>().count; }
};

TEST(WorldContext, HandlesNameTheirWorld) {
    World a;
    Object& inA = a.CreateObject("a");
    Ref<Object> refA(inA);
    Ref<Object> refB;
    {
        World b;
        Object& inB = b.CreateObject("b");
        refB = Ref<Object>(inB);
        // Each world numbers its own objects: same index, different worlds.
        EXPECT_EQ(refA.Index(), refB.Index());
        EXPECT_NE(refA.WorldSlot(), refB.WorldSlot());
        EXPECT_EQ(refA.Get(), &inA);
        EXPECT_EQ(refB.Get(), &inB);
        EXPECT_FALSE(refA == refB);

        // Made while `a` is current, added to an object of `b`: its handle
        // follows it into `b`.
        a.MakeCurrent();
        auto made = std::make_unique<Marker>();
        Marker* m = static_cast<Marker*>(inB.AddComponent(std::move(made)));
        ASSERT_NE(m, nullptr);
        Ref<Marker> refM(m);
        EXPECT_EQ(refM.WorldSlot(), refB.WorldSlot());
        EXPECT_EQ(refM.Get(), m);
    }
    EXPECT_EQ(refB.Get(), nullptr);  // its world is gone
    World c;                          // takes the freed slot, numbers from the start again
    Object& inC = c.CreateObject("c");
    Ref<Object> refC(inC);
    EXPECT_EQ(refC.WorldSlot(), refB.WorldSlot());
    EXPECT_EQ(refC.Index(), refB.Index());
    EXPECT_EQ(refB.Get(), nullptr);
    EXPECT_EQ(refC.Get(), &inC);
    EXPECT_EQ(refA.Get(), &inA);
}

TEST(WorldContext, EachWorldKeepsItsOwnStateAndItGoesWithTheWorld) {
    Tally::destroyed = 0;
    TallyReader::seen = -1;
    World* before = World::Current();  // another test may keep a world to the end
    {
        World a;
        a.Context<Tally>().count = 3;
        a.CreateObject("reader").AddComponent<TallyReader>();
        {
            World b;
            EXPECT_EQ(World::CurrentContext<Tally>(), &b.Context<Tally>());
            EXPECT_EQ(b.Context<Tally>().count, 0);
            EXPECT_EQ(a.Context<Tally>().count, 3);
        }
        EXPECT_EQ(Tally::destroyed, 1);
        EXPECT_EQ(World::CurrentContext<Tally>()->count, 3);
    }
    EXPECT_EQ(TallyReader::seen, 3);
    EXPECT_EQ(Tally::destroyed, 2);
    EXPECT_EQ(World::Current(), before);
}

TEST(WorldContext, EachWorldDrawsFromItsOwnRandomSource) {
    RandomSource expected(5);
    World a;
    Random::InitState(5);
    int first = Random::Range(0, 1000);
    EXPECT_EQ(first, expected.Range(0, 1000));
    {
        World b;  // current now; starts from seed 0 and leaves `a`'s stream alone
        RandomSource zero(0);
        EXPECT_EQ(Random::Range(0, 1000), zero.Range(0, 1000));
        for (int i = 0; i < 10; ++i) Random::Value();
    }
    EXPECT_EQ(Random::Range(0, 1000), expected.Range(0, 1000));
}

}  // namespace
