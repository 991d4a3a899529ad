/*
 * Checks how boon offers are drawn, from the bare weighted pick up to a whole offer for one or
 * several holders. The plain tests drive the Boons helpers with int entries and seeded generators,
 * so a result can be traced to its random number or its share of the weights. The BoonTest cases
 * add pools and holders: a pool first filters its entries by weight, traits, prerequisites and
 * stack limits, and the draw then takes entries without replacement. Offers for one holder use the
 * shared engine::Random, so exact picks repeat only after reseeding it.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "BoonTestSupport.h"
#include "engine/core/Debug.h"

using namespace boon_test;
using BoonSystem::Boons;

namespace {

using Element = Boons::WeightedElement<int>;

// Each entry's value is its index, so a drawn obj tells which position won.
std::vector<Element> Elements(std::vector<int> weights) {
    std::vector<Element> out;
    for (size_t i = 0; i < weights.size(); ++i) out.emplace_back(weights[i], int(i));
    return out;
}

std::vector<std::string> Names(const std::vector<WeightedBoon>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.obj->Name());
    return out;
}

}  // namespace

TEST(WeightedDraw, RunningSumPicksTheFirstEntryAboveR) {
    // Weights 1, 0, 3: r = 0 draws the first entry, r = 1..3 the third.
    // A twin source tells which r each draw saw.
    auto seq = Elements({1, 0, 3});
    // Equal seeds keep the two generators in step, provided a draw takes exactly one NextBelow(4),
    // 4 being the sum of the weights. A draw that used more or fewer numbers would put the twin
    // out of step and fail the checks below.
    engine::RandomSource rng(99), twin(99);
    std::set<uint32_t> seen;
    for (int i = 0; i < 200; ++i) {
        uint32_t r = twin.NextBelow(4);
        seen.insert(r);
        auto picked = Boons::GetWeightedElement(seq, &rng);
        ASSERT_TRUE(picked);
        // The running sums are 1, 1, 4. With r = 0 the first sum above it is entry 0's; with r = 1
        // the sum must pass 1, which only entry 2 does. A zero weight never raises the sum, so
        // entry 1 cannot win.
        EXPECT_EQ(picked->obj, r == 0 ? 0 : 2) << "r=" << r;
    }
    // All four values of r came up, so both sides of the boundary between r = 0 and r = 1 were
    // tested.
    EXPECT_EQ(seen.size(), 4u);
}

TEST(WeightedDraw, EdgeCases) {
    engine::RandomSource rng(1);
    // Every weight 0: the last entry, every time.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(Boons::GetWeightedElement(Elements({0, 0, 0}), &rng)->obj, 2);
    // Nothing for an empty list.
    EXPECT_FALSE(Boons::GetWeightedElement(std::vector<Element>{}, &rng));
    // A negative weight is never drawn and does not take from the others.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(Boons::GetWeightedElement(Elements({-5, 2}), &rng)->obj, 1);
    // Weights whose sum passes 2^31 still draw by weight, never the zero entry.
    std::map<int, int> counts;
    for (int i = 0; i < 400; ++i)
        ++counts[Boons::GetWeightedElement(Elements({2000000000, 0, 2000000000}), &rng)->obj];
    // The sum is 4000000000, too large for a signed 32-bit int but not for an unsigned one.
    EXPECT_EQ(counts[1], 0);
    // Each heavy entry expects 200 of the 400 draws with a standard deviation of 10, so 150 leaves
    // five deviations of room.
    EXPECT_GT(counts[0], 150);
    EXPECT_GT(counts[2], 150);
}

TEST(WeightedDraw, DistributionFollowsTheWeights) {
    // 40000 draws over weights 1:2:3:4; each share within 1.5 points of
    // w/10 (about six standard deviations).
    auto seq = Elements({1, 2, 3, 4});
    engine::RandomSource rng(2024);
    const int n = 40000;
    std::vector<int> counts(4, 0);
    for (int i = 0; i < n; ++i) ++counts[size_t(Boons::GetWeightedElement(seq, &rng)->obj)];
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(double(counts[size_t(k)]) / n, (k + 1) / 10.0, 0.015) << "entry " << k;
}

TEST(WeightedDraw, WithoutReplacementRemovesTheFirstEqualEntry) {
    engine::RandomSource rng(5);
    // Two equal entries count as two candidates: the same value comes twice.
    auto drawn = Boons::DrawWithoutReplacement(Elements({4, 4}), 5, &rng);
    // Asking for more than the list holds ends with the list used up: 5 wanted, 2 drawn.
    EXPECT_EQ(drawn.size(), 2u);
    // These two match in weight and value alike. If a draw removed every equal entry instead of
    // one, only a single 7 would come back.
    std::vector<Element> twins{Element(3, 7), Element(3, 7)};
    drawn = Boons::DrawWithoutReplacement(twins, 5, &rng);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0], drawn[1]);
    EXPECT_TRUE(Boons::DrawWithoutReplacement(Elements({1, 1}), 0, &rng).empty());
}

TEST_F(BoonTest, UsableEntriesSkipZeroWeightsAndBoonsTheHolderCannotGet) {
    auto* a = Boon("A", 1);
    auto* b = Boon("B", 1);
    auto* c = Boon("C", 1);
    auto* d = Boon("D", 1);
    d->_prerequisite = a;
    BoonPool* pool = Pool("Default", {{a, 2}, {b, 0}, {c, -1}, {d, 3}});
    BoonHolder* h = Holder();
    auto usable = pool->GetUsableWeightedBoons(h);
    // B and C fall out by weight, and D because its prerequisite A is not held yet.
    EXPECT_EQ(Names(usable), (std::vector<std::string>{"A"}));
    EXPECT_EQ(usable[0].TargetHolder(), h);
    EXPECT_EQ(pool->weightedBoons[0].TargetHolder(), h);  // written into the pool's entry
    // D was turned down, so its entry in the pool got no holder.
    EXPECT_EQ(pool->weightedBoons[3].TargetHolder(), nullptr);
    h->AddBoon(a);
    // Holding A changes both answers: A is at its limit of 1 and drops out, while D's prerequisite
    // is now met.
    EXPECT_EQ(Names(pool->GetUsableWeightedBoons(h)), (std::vector<std::string>{"D"}));
    // Valid boons ignore the weight.
    EXPECT_EQ(pool->GetValidBoons(h), (std::vector<BoonDefinition*>{b, c, d}));
}

TEST_F(BoonTest, GetBoonsForOneHolder) {
    std::vector<BoonDefinition*> five;
    std::vector<std::pair<BoonDefinition*, int>> entries;
    for (const char* n : {"A", "B", "C", "D", "E"}) {
        five.push_back(Boon(n, 1));
        // The size is read after the push, so A to E weigh 2, 3, 4, 5 and 6.
        entries.push_back({five.back(), 1 + int(five.size())});
    }
    BoonPool* pool = Pool("Default", entries);
    BoonHolder* h = Holder();

    // Exact picks for a fixed seed.
    engine::Random::InitState(12345);
    auto offer = Boons::GetBoons({pool}, 3, h, nullptr);
    EXPECT_EQ(Names(offer), (std::vector<std::string>{"D", "C", "E"}));
    // The first call moved the shared generator on, so it must be seeded again for the same offer
    // to come back.
    engine::Random::InitState(12345);
    EXPECT_EQ(Names(Boons::GetBoons({pool}, 3, h, nullptr)), Names(offer));

    // Always three distinct entries out of five.
    for (int i = 0; i < 50; ++i) {
        auto names = Names(Boons::GetBoons({pool}, 3, h, nullptr));
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 3u);
    }
    EXPECT_TRUE(Boons::GetBoons({pool}, 0, h, nullptr).empty());
    EXPECT_TRUE(Boons::GetBoons({}, 3, h, nullptr).empty());

    // specificBoons: an empty list filters nothing; one naming no candidate
    // leaves nothing; otherwise only those.
    std::vector<BoonDefinition*> none;
    EXPECT_EQ(Boons::GetBoons({pool}, 5, h, &none).size(), 5u);
    auto* stranger = Boon("Z", 1);
    std::vector<BoonDefinition*> onlyStranger{stranger};
    EXPECT_TRUE(Boons::GetBoons({pool}, 3, h, &onlyStranger).empty());
    std::vector<BoonDefinition*> two{five[0], five[4]};
    // Three are asked for but only A and E pass the filter. The names are compared as a set
    // because the draw decides their order.
    auto names = Names(Boons::GetBoons({pool}, 3, h, &two));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"A", "E"}));
}

TEST_F(BoonTest, SameEntryInTwoPoolsCanBeOfferedTwice) {
    auto* a = Boon("A", 5);
    auto* b = Boon("B", 5);
    BoonPool* p1 = Pool("One", {{a, 10}, {b, 1}});
    BoonPool* p2 = Pool("Two", {{a, 10}});
    BoonHolder* h = Holder();
    bool twice = false;
    // A comes first with chance 20/21, and its other copy then wins 10 times in 11, so about 87%
    // of offers are A, A. A hundred tries make a miss practically impossible without fixing a
    // seed.
    for (int i = 0; i < 100 && !twice; ++i) {
        auto names = Names(Boons::GetBoons({p1, p2}, 2, h, nullptr));
        twice = names == std::vector<std::string>{"A", "A"};
    }
    EXPECT_TRUE(twice);
}

TEST_F(BoonTest, PoolTraitsGateTheHolder) {
    BoonTrait* vehicle = Trait("Vehicle");
    BoonTrait* car = Trait("Car", vehicle);
    auto* a = Boon("A", 1);
    BoonPool* pool = Pool("Cars", {{a, 1}});
    // The requirement sits on the pool, so it shuts out the boon even though the boon itself asks
    // for no trait.
    pool->requiredTraits = {car};
    BoonHolder* h = Holder();
    h->_traits = {vehicle};  // a super type does not satisfy a subtype
    EXPECT_TRUE(Boons::GetBoons({pool}, 3, h, nullptr).empty());
    h->_traits = {car};
    EXPECT_EQ(Boons::GetBoons({pool}, 3, h, nullptr).size(), 1u);
}

TEST_F(BoonTest, GetBoonsOverHoldersCopiesEachEntryForItsHolder) {
    auto* a = Boon("A", 1);
    auto* b = Boon("B", 1);
    BoonPool* pool = Pool("Default", {{a, 1}, {b, 1}});
    BoonHolder* h1 = Holder("One");
    BoonHolder* h2 = Holder("Two");
    auto all = Boons::GetBoons({pool}, 10, std::vector<BoonHolder*>{h1, h2});
    ASSERT_EQ(all.size(), 4u);  // pool then holder order, no shuffle
    EXPECT_EQ(Names(all), (std::vector<std::string>{"A", "B", "A", "B"}));
    // Both holders go through the same pool entries, and an entry names one holder at a time.
    // Without a copy per holder, the first two results could not still name h1 after h2 was
    // handled.
    EXPECT_EQ(all[0].TargetHolder(), h1);
    EXPECT_EQ(all[1].TargetHolder(), h1);
    EXPECT_EQ(all[2].TargetHolder(), h2);
    EXPECT_EQ(Boons::GetBoons({pool}, 3, std::vector<BoonHolder*>{h1, h2}).size(), 3u);
    EXPECT_TRUE(Boons::GetBoons({pool}, 0, std::vector<BoonHolder*>{h1, h2}).empty());

    engine::LogCapture logs;
    BoonPool* empty = Pool("Empty", {});
    EXPECT_TRUE(empty->GetBoons(3, {h1}).empty());
    EXPECT_TRUE(logs.Contains("No usable boons found"));
    EXPECT_FALSE(empty->GetRandomWeightedBoon());
}

TEST_F(BoonTest, TraitTree) {
    BoonTrait* root = Trait("Root");
    BoonTrait* mid = Trait("Mid", root);
    BoonTrait* leaf = Trait("Leaf", mid);
    EXPECT_EQ(leaf->SuperType(), mid);
    EXPECT_TRUE(root->IsASuperTypeOf(leaf));
    EXPECT_FALSE(leaf->IsASuperTypeOf(root));
    EXPECT_TRUE(leaf->IsASubtypeOf(root));
    // Only direct children are listed: Leaf sits under Mid, so it is absent here.
    EXPECT_EQ(root->Subtypes(), (std::set<BoonTrait*>{mid}));
    {
        engine::LogCapture logs;
        EXPECT_FALSE(root->IsASubtypeOf(leaf));
        EXPECT_TRUE(logs.Contains("Root is not a Leaf"));
    }
    // A cycle in data answers instead of recursing forever.
    leaf->_subtypes.push_back(root);
    // With the line above, this closes the loop in both directions, so walks down the subtypes and
    // walks up the super types both meet it.
    root->superType = leaf;
    BoonTrait* other = Trait("Other");
    // Other lies outside the loop, so no match can end the walk early; it has to stop by itself.
    EXPECT_FALSE(root->IsASuperTypeOf(other));
    EXPECT_FALSE(mid->IsASubtypeOf(other));
}

TEST(WeightedBoonRecord, EqualityNamesTheHolderAndTextNamesEveryMember) {
    ActorBoonDefinition def;
    def.SetName("Speed");
    WeightedBoon x(3, &def), y(3, &def);
    EXPECT_EQ(x, y);
    // Equal records need equal hashes, or hashed containers would treat them as different keys.
    EXPECT_EQ(x.Hash(), y.Hash());
    EXPECT_FALSE(x == WeightedBoon(4, &def));
    engine::HeadlessWorld hw;
    BoonHolder* h = hw.GetWorld().CreateObject("Car").AddComponent<BoonHolder>();
    y.SetTargetHolder(h);
    EXPECT_FALSE(x == y);
    EXPECT_EQ(y.ToString(), "WeightedBoon { obj = Speed, weight = 3, TargetHolder = Car }");
}
