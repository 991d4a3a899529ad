/*
 * Pins down the counting and callback rules of the object pools, first on plain shared items and
 * then on engine components and template copies. Throughout, Count is the idle elements plus those
 * handed out, and Get prefers an idle element over making a new one. The plain tests follow the
 * pool through a log of its callbacks; the engine tests need a headless world and the registered
 * types, and also cover objects destroyed behind the pool's back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/core/Debug.h"
#include "engine/core/HeadlessWorld.h"
#include "engine/core/RegisterTypes.h"
#include "engine/core/Transform.h"
#include "sdk/core/Pools/ComponentObjectPool.h"
#include "sdk/core/Pools/ObjectPool.h"
#include "sdk/core/Pools/TemplateObjectPool.h"

namespace {

using Quorvane::ObjectPool;

struct Item {
    int id = 0;
    bool reset = false;
};

// A pool of shared items that records what it does to them.
struct RecordingPool {
    // The log and counter are declared before the pool, so they outlive it should its destruction
    // call back into them.
    std::vector<std::string> log;
    int made = 0;
    // The callbacks are, in order, create, destroy and reset. They capture this, so a copied or
    // moved RecordingPool would go on logging into the original.
    ObjectPool<std::shared_ptr<Item>> pool{
        [this] {
            auto item = std::make_shared<Item>();
            item->id = ++made;
            log.push_back("create " + std::to_string(item->id));
            return item;
        },
        [this](std::shared_ptr<Item>& i) { log.push_back("destroy " + std::to_string(i->id)); },
        [this](std::shared_ptr<Item>& i) {
            i->reset = true;
            log.push_back("reset " + std::to_string(i->id));
        }};
};

TEST(ObjectPoolTest, ReusesTheLastReleasedAndHonoursTheIdleLimit) {
    RecordingPool r;
    auto& pool = r.pool;
    pool.SetMaximumInactiveElements(2);
    // Nothing is idle yet, so each call creates: a, b and c get ids 1, 2 and 3.
    auto a = pool.Get(), b = pool.Get(), c = pool.Get();
    EXPECT_EQ(pool.Count(), 3);
    EXPECT_EQ(pool.Active(), 3);

    pool.Release(a);
    pool.Release(b);
    pool.Release(c);  // over the limit: reset, then destroyed
    EXPECT_EQ(r.log, (std::vector<std::string>{"create 1", "create 2", "create 3", "reset 1",
                                               "reset 2", "reset 3", "destroy 3"}));
    // Three were made and one destroyed, which leaves a and b, both idle.
    EXPECT_EQ(pool.Count(), 2);
    EXPECT_EQ(pool.Inactive(), 2);
    EXPECT_EQ(pool.Active(), 0);

    // Last released first; a second release of the same element is ignored.
    EXPECT_EQ(pool.Get(), b);
    pool.Release(b);
    pool.Release(b);
    // Taking b left one idle and its first release made two; had the repeat counted, this would be
    // three and b could be handed out twice.
    EXPECT_EQ(pool.Inactive(), 2);
    EXPECT_EQ(pool.Count(), 2);
    // An element the pool never handed out is ignored too.
    pool.Release(std::make_shared<Item>());
    EXPECT_EQ(pool.Inactive(), 2);
}

TEST(ObjectPoolTest, PopulateTopsUpAndClearKeepsElementsInUseCounted) {
    RecordingPool r;
    auto& pool = r.pool;
    auto out = pool.Get();
    // Item 1 is out, so this makes item 2 and returns it at once.
    pool.Release(pool.Get());  // one idle
    pool.Populate(3);          // two more to reach three idle
    // Items 1 and 2 came from Get, 3 and 4 from Populate. The argument is a target for idle
    // elements, not a number to add, and the item in use does not count towards it.
    EXPECT_EQ(r.made, 4);
    EXPECT_EQ(pool.Inactive(), 3);
    EXPECT_EQ(pool.Count(), 4);

    // Drops the three idle items only, taking Count from 4 to 1.
    pool.Clear();
    EXPECT_EQ(pool.Inactive(), 0);
    // The element still out is counted, so figures stay right when it returns.
    EXPECT_EQ(pool.Count(), 1);
    EXPECT_EQ(pool.Active(), 1);
    pool.Release(out);
    EXPECT_EQ(pool.Active(), 0);
    EXPECT_EQ(pool.Inactive(), 1);
    EXPECT_TRUE(out->reset);
}

TEST(ObjectPoolTest, ConstructorsWithAnInitialCountPopulateAndPlainPoolsDefaultConstruct) {
    int destroyed = 0;
    // This overload takes no reset callback; its last argument is the number of idle items to make
    // up front.
    ObjectPool<std::shared_ptr<Item>> pool(
        [] { return std::make_shared<Item>(); }, [&](std::shared_ptr<Item>&) { ++destroyed; }, 4);
    EXPECT_EQ(pool.Inactive(), 4);
    pool.Clear();
    EXPECT_EQ(destroyed, 4);

    // With no creator the pool makes the Item itself; a default-constructed shared_ptr alone would
    // be null.
    ObjectPool<std::shared_ptr<Item>> plain;
    auto item = plain.Get();
    ASSERT_NE(item, nullptr);  // made without a creator
    EXPECT_EQ(plain.Count(), 1);
}

class EnginePoolsTest : public ::testing::Test {
protected:
    EnginePoolsTest() {
        engine::RegisterEngineTypes();
        sdktest::EnsureCoreTypes();
    }
    engine::HeadlessWorld hw;
};

TEST_F(EnginePoolsTest, ComponentPoolKeepsItsComponentsOnANamedHolderAndDropsDestroyedOnes) {
    // The holder's name is built from the type's registered full name, so the probe uses
    // Transform, which is registered, rather than the local Marker.
    Quorvane::ComponentObjectPool<engine::Transform> probe;  // a registered type for the name
    EXPECT_EQ(probe.Holder()->Name(), "Quorvane.ComponentObjectPool`1[" +
                                          rt::TypeRegistry::Instance().Of<engine::Transform>()->fullName +
                                          "]Root");

    struct Marker : engine::Behaviour {};
    Quorvane::ComponentObjectPool<Marker> pool;
    Marker* a = pool.Get();
    Marker* b = pool.Get();
    ASSERT_NE(a, nullptr);
    // Both components sit on the one holder object; the pool does not create an object for each.
    EXPECT_EQ(&a->GetObject(), pool.Holder());
    EXPECT_EQ(&b->GetObject(), pool.Holder());
    // Taken while the component is alive, because it is later released after being destroyed, when
    // the raw pointer must no longer be used.
    engine::Ref<Marker> aRef(a);
    pool.Release(a);
    pool.Release(b);
    EXPECT_EQ(pool.Inactive(), 2);

    // Destroyed from outside while idle: skipped and uncounted when met.
    hw.GetWorld().Destroy(*b);
    hw.Step();
    // b was released last and so is met first, but it is destroyed. The pool passes over it,
    // lowers Count from 2 to 1 and hands out a.
    EXPECT_EQ(pool.Get(), aRef.Get());
    EXPECT_EQ(pool.Count(), 1);
    EXPECT_EQ(pool.Inactive(), 0);

    // Destroyed while in use: its release destroys nothing more and uncounts it.
    hw.GetWorld().Destroy(*aRef.Get());
    hw.Step();
    pool.Release(aRef);
    EXPECT_EQ(pool.Count(), 0);
    EXPECT_EQ(pool.Inactive(), 0);
}

TEST_F(EnginePoolsTest, TemplatePoolCopiesAtTheOriginUnderItsParentAndCallsBack) {
    engine::Object& templ = hw.GetWorld().CreateObject("Crate");
    templ.GetTransform().SetPosition(glm::vec3(5, 6, 7));
    templ.GetTransform().SetLocalScale(glm::vec3(2.0f));
    // The template is inactive, so it is the taken callback that makes a copy active, not the
    // copying.
    templ.SetActive(false);
    engine::Object& parent = hw.GetWorld().CreateObject("Crates");
    parent.GetTransform().SetPosition(glm::vec3(1, 0, 0));

    std::vector<std::string> calls;
    Quorvane::TemplateObjectPool::Callbacks callbacks;
    callbacks.objectCreated = [&](engine::Object& o) { calls.push_back("created " + o.Name()); };
    callbacks.objectTaken = [&](engine::Object& o) {
        o.SetActive(true);
        calls.push_back("taken");
    };
    callbacks.objectReturned = [&](engine::Object& o) {
        o.SetActive(false);
        calls.push_back("returned");
    };
    callbacks.willDestroyObject = [&](engine::Object&) { calls.push_back("will destroy"); };
    Quorvane::TemplateObjectPool pool(&templ, &parent, true, callbacks);

    engine::Object* copy = pool.GetObject();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTransform().Parent(), &parent.GetTransform());
    // Zero although the template stands at (5, 6, 7) and the parent at (1, 0, 0): neither offset
    // carries over, while the template's scale of 2 does.
    EXPECT_EQ(copy->GetTransform().Position(), glm::vec3(0.0f));
    EXPECT_EQ(copy->GetTransform().LocalScale(), glm::vec3(2.0f));
    EXPECT_TRUE(copy->ActiveSelf());
    pool.ReleaseObject(copy);
    EXPECT_FALSE(copy->ActiveSelf());
    pool.Clear();
    // Creation is reported before the first take, and Clear announces the destruction of the idle
    // copy. The template itself is never pooled, so it survives.
    EXPECT_EQ(calls, (std::vector<std::string>{"created Crate(Clone)", "taken", "returned",
                                               "will destroy"}));
    EXPECT_TRUE(copy->IsDestroyed());
    EXPECT_FALSE(templ.IsDestroyed());
}

TEST_F(EnginePoolsTest, TemplatePoolWithoutATemplateRefusesCleanly) {
    engine::LogCapture log;
    {
        // Exceptions mode lasts for this block only; after it the same failures are logged instead
        // of thrown.
        sdktest::ExceptionsMode throwing(true);
        EXPECT_THROW(Quorvane::TemplateObjectPool("templates/no-such-thing.yaml", nullptr, false),
                     rt::ArgumentException);
        engine::Object& bare = hw.GetWorld().CreateObject("Bare");
        // The object exists but no Behaviour was added to it, so it cannot serve as a template for
        // that component type.
        EXPECT_THROW((Quorvane::TemplateComponentPool<engine::Behaviour>(&bare, nullptr, false)),
                     rt::ArgumentException);
    }
    // Logged only: the pool then hands out nothing and does not crash.
    Quorvane::TemplateObjectPool missing("templates/no-such-thing.yaml", nullptr, false);
    EXPECT_TRUE(log.Contains(
        "Resource Load Exception. The resource under templates/no-such-thing.yaml can't be found!"));
    EXPECT_EQ(missing.GetObject(), nullptr);
    // The cast picks the constructor that takes a template object, since a plain nullptr could
    // also match the one taking a resource path.
    Quorvane::TemplateObjectPool none(static_cast<engine::Object*>(nullptr), nullptr, false);
    EXPECT_EQ(none.GetObject(), nullptr);
    EXPECT_TRUE(log.Contains("Object pool needs a template that is not a null reference."));
}

}  // namespace
