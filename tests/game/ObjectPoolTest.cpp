/*
 * Checks a pool that builds copies of templates over several frames, then hands them out and takes
 * them back by key. Tests fill the entry list with Data, create the component with MakePool, call
 * Initialize and step frames until IsCreated. Only then do Pull and Put come into play. Building
 * also switches the global debug log off for a time, so the last tests check that it comes back.
 */
#include <set>

#include "GameTestSupport.h"
#include "game/Enemy.h"
#include "game/ObjectPool.h"

namespace game_test {
namespace {

class ObjectPoolTest : public GameTest {
protected:
    // The batch object lives until the function returns, so the list and the listener are set
    // within it. Initialize is left to the caller, which lets a test look at each stage of the
    // build.
    ObjectPool& MakePool(std::vector<ObjectPool::PoolData> list, bool active = true) {
        engine::AwakeBatch batch(&W());
        engine::Object& o = W().CreateObject("Pool");
        o.SetActive(active);
        pool = o.AddComponent<ObjectPool>();
        pool->poolDataList = std::move(list);
        pool->PoolCreated.AddListener([this] { ++createdEvents; });
        return *pool;
    }
    static ObjectPool::PoolData Data(std::string key, int size,
                                     const char* tpl = "templates/game/Zombie.yaml") {
        return {std::move(key), true, &Tpl(tpl), size};
    }
    ObjectPool* pool = nullptr;
    int createdEvents = 0;
};

TEST_F(ObjectPoolTest, BuildsOnePoolPerFrameAndReportsProgress) {
    ObjectPool& p = MakePool({Data("Zombie", 3), Data("Runner", 2, "templates/game/Runner.yaml"),
                              Data("Boss", 1, "templates/game/Boss.yaml")});
    p.Initialize();
    // Initialize builds the first of the three pools itself, so progress is 1/3 before a frame has
    // run.
    EXPECT_NEAR(p.LoadingPercent(), 1.0f / 3, 1e-6);
    EXPECT_FALSE(p.IsCreated());
    hw.Step();
    EXPECT_NEAR(p.LoadingPercent(), 2.0f / 3, 1e-6);
    hw.Step();
    EXPECT_FLOAT_EQ(p.LoadingPercent(), 1.0f);
    // All pools are built at this point, but completion is only reported one frame later, so full
    // progress does not yet mean ready.
    EXPECT_FALSE(p.IsCreated());
    hw.Step();
    EXPECT_TRUE(p.IsCreated());
    EXPECT_EQ(createdEvents, 1);
    // 3 + 2 + 1 copies over the three pools.
    EXPECT_EQ(p.CreatedCount(), 6);
    EXPECT_EQ(p.AvailableCount("Zombie"), 3u);
    engine::Object* holder = W().Find("Pool_Runner");
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(holder->GetTransform().ChildCount(), 2u);
    engine::Object& copy = holder->GetTransform().GetChild(0)->GetObject();
    EXPECT_FALSE(copy.ActiveSelf());
    EXPECT_EQ(copy.Name(), "Runner(Clone)");
    p.Initialize();  // later calls do nothing
    hw.Step(3);
    EXPECT_EQ(p.CreatedCount(), 6);
    EXPECT_FLOAT_EQ(p.LoadingPercent(), 1.0f);
}

TEST_F(ObjectPoolTest, EmptyListCompletesAtOnce) {
    ObjectPool& p = MakePool({});
    p.Initialize();
    // With nothing to build, no frame is needed. Progress reads 1, not a division by zero entries,
    // and the event is still raised once.
    EXPECT_TRUE(p.IsCreated());
    EXPECT_FLOAT_EQ(p.LoadingPercent(), 1.0f);
    EXPECT_EQ(createdEvents, 1);
}

TEST_F(ObjectPoolTest, WaitsUntilActiveBeforeBuilding) {
    ObjectPool& p = MakePool({}, false);
    // The request made while inactive is kept: switching the object on is enough, with no second
    // call to Initialize.
    p.Initialize();
    hw.Step(3);
    EXPECT_FALSE(p.IsCreated());
    p.GetObject().SetActive(true);
    StepUntil([&] { return p.IsCreated(); }, 3);
    EXPECT_TRUE(p.IsCreated());
    EXPECT_EQ(createdEvents, 1);
}

TEST_F(ObjectPoolTest, PullsOldestFirstAndNeverHandsACopyOutTwice) {
    ObjectPool& p = MakePool({Data("Zombie", 3)});
    p.Initialize();
    ASSERT_TRUE(StepUntil([&] { return p.IsCreated(); }));
    engine::Scene& scene = W().ActiveScene();
    std::vector<engine::Object*> out;
    for (int i = 0; i < 3; ++i) {
        engine::Object* o = p.Pull("Zombie", {float(i), 2, 0}, glm::quat(1, 0, 0, 0), &scene);
        ASSERT_NE(o, nullptr);
        EXPECT_FALSE(o->ActiveSelf());  // the caller switches it on
        EXPECT_EQ(o->GetTransform().Parent(), nullptr);
        EXPECT_FLOAT_EQ(o->GetTransform().Position().x, float(i));
        out.push_back(o);
    }
    EXPECT_EQ(std::set<engine::Object*>(out.begin(), out.end()).size(), 3u);
    // The pool does not grow: once its three copies are out, the next pull gives null, so callers
    // must check the result.
    EXPECT_EQ(p.Pull("Zombie", {}, glm::quat(1, 0, 0, 0), &scene), nullptr);  // exhausted

    // A copy put back twice (a death timer after the stage's own return) is
    // queued once; FIFO order holds.
    engine::LogCapture log;
    p.Put("Zombie", *out[1]);
    p.Put("Zombie", *out[1]);
    p.Put("Zombie", *out[0]);
    // Three puts leave two entries, because out[1] was already waiting. The pulls then return
    // out[1] before out[0], in the order they were put back.
    EXPECT_EQ(p.AvailableCount("Zombie"), 2u);
    EXPECT_EQ(p.Pull("Zombie", {}, glm::quat(1, 0, 0, 0), &scene), out[1]);
    EXPECT_EQ(p.Pull("Zombie", {}, glm::quat(1, 0, 0, 0), &scene), out[0]);
    EXPECT_EQ(p.Pull("Zombie", {}, glm::quat(1, 0, 0, 0), &scene), nullptr);
    EXPECT_EQ(p.CreatedCount(), 3);
}

TEST_F(ObjectPoolTest, UnknownKeysPullNothingSilentlyAndPutLogsAnError) {
    ObjectPool& p = MakePool({Data("Zombie", 1)});
    p.Initialize();
    ASSERT_TRUE(StepUntil([&] { return p.IsCreated(); }));
    engine::LogCapture log;
    EXPECT_EQ(p.Pull("Ghost", {}, glm::quat(1, 0, 0, 0), nullptr), nullptr);
    // An unknown key on Pull gives null and logs nothing, while Put with the same key logs an
    // error and leaves the object where it was.
    EXPECT_EQ(log.Count(), 0u);
    engine::Object& stray = W().CreateObject("Stray");
    p.Put("Ghost", stray);
    EXPECT_TRUE(
        log.Contains(engine::LogType::Error, "[ObjectPool] No Pool with name: Ghost found"));
    EXPECT_EQ(stray.GetTransform().Parent(), nullptr);
}

TEST_F(ObjectPoolTest, DuplicateKeyIsReportedAndTheBuildStillCompletesWithTheLogOn) {
    engine::LogCapture log;
    ObjectPool& p = MakePool({Data("Zombie", 2), Data("Zombie", 5)});
    p.Initialize();
    ASSERT_TRUE(StepUntil([&] { return p.IsCreated(); }));
    EXPECT_TRUE(engine::Debug::IsEnabled());
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "Duplicate pool key: Zombie"));
    // The first entry wins: the second one, with 5 copies, is skipped whole, so 2 copies exist and
    // not 7.
    EXPECT_EQ(p.AvailableCount("Zombie"), 2u);
    EXPECT_EQ(p.CreatedCount(), 2);
}

TEST_F(ObjectPoolTest, LogComesBackOnWhenTheBuildIsCutShort) {
    // Two entries, so that after Initialize the second is still waiting and the build is under way
    // when the pool is destroyed.
    ObjectPool& p = MakePool({Data("Zombie", 1), Data("Runner", 1, "templates/game/Runner.yaml")});
    p.Initialize();
    EXPECT_FALSE(engine::Debug::IsEnabled());
    engine::DestroyImmediate(p.GetObject());
    // The switch is global, so a pool destroyed halfway would otherwise leave the log off for
    // everything that runs after it.
    EXPECT_TRUE(engine::Debug::IsEnabled());
}

}  // namespace
}  // namespace game_test
