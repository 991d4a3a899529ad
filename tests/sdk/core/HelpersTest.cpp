/*
 * Covers the small building blocks of the SDK: id generation, a counting semaphore, a queue, list
 * and component helpers, the platform file, the task worker and the component watcher. The first
 * groups call plain functions and compare results. The worker and watcher tests need a
 * HeadlessWorld, whose Step call moves frames on by hand, so the order of events is repeatable.
 * Many tests collect what happened in a list of strings and compare the whole list, which checks
 * order as well as content.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/core/Debug.h"
#include "engine/core/HeadlessWorld.h"
#include "engine/core/Random.h"
#include "engine/core/RegisterTypes.h"
#include "engine/core/Transform.h"
#include "engine/platform/AppPlatform.h"
#include "sdk/core/Components/ComponentHostService.h"
#include "sdk/core/Helpers/ExtensionMethods.h"
#include "sdk/core/Helpers/ManagedQueue.h"
#include "sdk/core/Helpers/Platform.h"
#include "sdk/core/Helpers/Semaphore.h"
#include "sdk/core/Helpers/SimpleGuid.h"
#include "sdk/core/Watchers/ComponentWatcher.h"
#include "sdk/core/Worker/Worker.h"

namespace {

using Quorvane::ExtensionMethods;
using Quorvane::Utility::SimpleGuid;

TEST(SimpleGuidTest, NextGuidCountsInAlphabetOrder) {
    struct Case {
        const char* from;
        const char* next;
    };
    // The alphabet runs through digits, capitals and small letters, and counting carries like an
    // odometer. In "a9zz" both z become 0, the 9 moves on to A and the a stays, giving "aA00".
    // When each place is z, the result grows by one place.
    for (Case c : std::vector<Case>{{"", "0"},
                                    {"0", "1"},
                                    {"9", "A"},
                                    {"Z", "a"},
                                    {"0z", "10"},
                                    {"a9zz", "aA00"},
                                    {"zz", "000"}})
        EXPECT_EQ(SimpleGuid::NextGuid(c.from), c.next) << c.from;
    // The second argument limits the length: the successor of "zz" needs three places, so 2 throws
    // and 3 is just enough.
    EXPECT_THROW(SimpleGuid::NextGuid("zz", 2), rt::Exception);
    EXPECT_EQ(SimpleGuid::NextGuid("zz", 3), "000");
    // An id of another length is not padded or counted on; the sequence starts again at zeros.
    // With a fixed length there is no room to grow, so "zzzz" throws.
    EXPECT_EQ(SimpleGuid::NextGuidOfLength("12", 4), "0000");
    EXPECT_EQ(SimpleGuid::NextGuidOfLength("0zzz", 4), "1000");
    EXPECT_THROW(SimpleGuid::NextGuidOfLength("zzzz", 4), rt::Exception);
    EXPECT_EQ(SimpleGuid::FirstGuid(3), "000");
}

TEST(SimpleGuidTest, NewGuidsUseTheAlphabetAndDoNotRepeatWithinOneTick) {
    std::vector<std::string> ids;
    // A tight loop produces many ids while the clock hardly moves, so time alone cannot keep them
    // apart.
    for (int i = 0; i < 200; ++i) ids.push_back(SimpleGuid::NewGuid(8));
    for (const auto& id : ids) {
        EXPECT_EQ(id.size(), 8u);
        EXPECT_EQ(id.find_first_not_of(SimpleGuid::Chars), std::string::npos) << id;
    }
    std::sort(ids.begin(), ids.end());
    // std::unique finds equal neighbours only, hence the sort before it. It returns the end when
    // nothing was repeated.
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
}

TEST(SemaphoreTest, AnnouncesTheFirstRaiseAndTheLastReleaseOnly) {
    Quorvane::Semaphore s;
    std::vector<std::string> seen;
    s.Locked().Subscribe([&] { seen.push_back("locked"); });
    s.Unlocked().Subscribe([&] { seen.push_back("unlocked"); });
    // The count goes 0, 1, 2, 1, 0. Just the steps from 0 to 1 and from 1 to 0 are announced,
    // which gives two entries for four calls.
    s.Raise();
    s.Raise();
    EXPECT_EQ(s.Value(), 2);
    s.Release();
    EXPECT_TRUE(s.IsLocked());
    s.Release();
    EXPECT_TRUE(s.IsUnlocked());
    EXPECT_EQ(seen, (std::vector<std::string>{"locked", "unlocked"}));

    // Releasing a free semaphore is an error and changes nothing.
    {
        // Lasts for this block alone. The same mistake is made again after it, where it is
        // expected in the log and not as an exception.
        sdktest::ExceptionsMode throwing(true);
        EXPECT_THROW(s.Release(), rt::Exception);
    }
    engine::LogCapture log;
    s.Release();
    EXPECT_EQ(s.Value(), 0);
    EXPECT_TRUE(log.Contains("Semaphore exception: Value is 0 when trying to release"));
    EXPECT_EQ(seen.size(), 2u);
}

TEST(ManagedQueueTest, RemovesFromTheMiddleAndRefusesAnEmptyDequeue) {
    Quorvane::ManagedQueue<int> q;
    for (int i : {1, 2, 3, 2, 4}) q.Enqueue(i);
    // The queue goes from 1 2 3 2 4 to 1 3 2 4. The next call then takes out the 4 and returns how
    // many it removed.
    EXPECT_TRUE(q.Remove(2));  // the first 2 only
    EXPECT_EQ(q.RemoveAllMatching([](int v) { return v > 3; }), 1);
    EXPECT_EQ(std::vector<int>(q.begin(), q.end()), (std::vector<int>{1, 3, 2}));
    EXPECT_TRUE(q.Contains(3));
    EXPECT_EQ(q.Peek(), 1);
    EXPECT_EQ(q.Dequeue(), 1);
    EXPECT_EQ(q.Count(), 2);
    q.Clear();
    EXPECT_THROW(q.Dequeue(), rt::InvalidOperationException);
    EXPECT_THROW(q.Peek(), rt::InvalidOperationException);
}

TEST(ExtensionMethodsTest, ListHelpers) {
    std::vector<int> empty;
    // An empty list yields the default value of the element type, 0 for int, and does not throw.
    EXPECT_EQ(ExtensionMethods::Last(empty), 0);
    EXPECT_EQ(ExtensionMethods::PickRandom(empty), 0);
    EXPECT_EQ(ExtensionMethods::Yield(7), std::vector<int>{7});

    std::vector<int> list{1, 2, 3};
    ExtensionMethods::Swap(list, 0, 2);
    ExtensionMethods::Swap(list, -1, 2);  // out of range: nothing
    ExtensionMethods::Swap(list, 0, 3);
    EXPECT_EQ(list, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(ExtensionMethods::Last(list), 1);

    std::vector<std::string> words{"apple", "avocado", "banana", "blueberry", "cherry"};
    // The key is the first letter. The first word for each key is kept, and the words stay in
    // their original order.
    EXPECT_EQ(ExtensionMethods::DistinctBy(words, [](const std::string& w) { return w[0]; }),
              (std::vector<std::string>{"apple", "banana", "cherry"}));
}

TEST(ExtensionMethodsTest, ShuffleIsAPermutationThatReproducesWithItsSeed) {
    std::vector<int> base(20);
    for (int i = 0; i < 20; ++i) base[i] = i;
    auto a = base, b = base;
    // Two separate sources with one seed deliver the same sequence. A shuffle that drew numbers
    // from elsewhere would make the lists differ.
    engine::RandomSource r1(42), r2(42);
    ExtensionMethods::Shuffle(a, r1);
    ExtensionMethods::Shuffle(b, r2);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, base);
    // Sorting must bring back 0 to 19, which shows that no element was lost or doubled.
    std::sort(a.begin(), a.end());
    EXPECT_EQ(a, base);

    // Every element can land anywhere: element 0 reaches every slot over many seeds.
    std::vector<bool> reached(5, false);
    for (uint32_t seed = 0; seed < 200; ++seed) {
        std::vector<int> v{0, 1, 2, 3, 4};
        engine::RandomSource r(seed);
        ExtensionMethods::Shuffle(v, r);
        // Marks the slot where element 0 ended up. The seeds are fixed, so the result is the same
        // on each run.
        reached[size_t(std::find(v.begin(), v.end(), 0) - v.begin())] = true;
    }
    EXPECT_EQ(reached, std::vector<bool>(5, true));
}

TEST(ExtensionMethodsTest, FirstComponentsStopAtTheNearestOnEachBranch) {
    engine::RegisterEngineTypes();
    engine::HeadlessWorld hw;
    struct Mark : engine::Behaviour {};
    auto& w = hw.GetWorld();
    engine::Object& root = w.CreateObject("root");
    // Creates an object below the given parent and optionally marks it. It returns a reference so
    // that further children can be hung below it.
    auto child = [&](engine::Object& parent, const char* name, bool mark) -> engine::Object& {
        engine::Object& o = w.CreateObject(name);
        o.GetTransform().SetParent(&parent.GetTransform(), false);
        if (mark) o.AddComponent<Mark>();
        return o;
    };
    engine::Object& a = child(root, "a", true);
    child(a, "a1", true);  // hidden by a
    engine::Object& b = child(root, "b", false);
    child(b, "b1", true);
    child(b, "b2", true);
    Mark* self = root.AddComponent<Mark>();  // the root's own is not searched
    std::vector<std::string> names;
    // The search goes down from the object that holds the component. At a it finds a mark and goes
    // no deeper, while b has none, so the search continues to b1 and b2.
    for (Mark* m : ExtensionMethods::GetFirstComponents<Mark>(*self)) names.push_back(m->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b1", "b2"}));
}

TEST(PlatformTest, ReadsTheBuildFileRetryingAMissingOneAndNamesCodes) {
    namespace fs = std::filesystem;
    engine::ApplicationSettings settings;
    settings.userDataFolder = fs::path(::testing::TempDir()) / "platform-user";
    // A data folder without the file: missing, and read again next time.
    settings.dataFolder = fs::path(::testing::TempDir()) / "platform-empty-data";
    fs::create_directories(settings.dataFolder);
    engine::AppPlatform::Setup(settings);
    // Drops what an earlier test may have cached, so the folder just set up is really consulted.
    Quorvane::Platform::ReloadCurrentPlatformFile();
    EXPECT_EQ(Quorvane::Platform::Current(), Quorvane::Platform::MissingPlatformFile);

    settings.dataFolder = WK_DATA_DIR;
    engine::AppPlatform::Setup(settings);
    // There is no reload before this call, so it passes only if the missing file was not
    // remembered as the final answer.
    EXPECT_EQ(Quorvane::Platform::Current(), Quorvane::Platform::Linux);
    EXPECT_EQ(Quorvane::Platform::CurrentPlatformName(), "Linux");
    EXPECT_EQ(Quorvane::Platform::GetPlatformName(12), "Nintendo Switch");
    EXPECT_EQ(Quorvane::Platform::GetPlatformName(5), "WSAPlayer");
    // The codes on both sides of the known range and the gaps within it share one fallback name.
    for (int code : {-2, 0, 6, 13}) EXPECT_EQ(Quorvane::Platform::GetPlatformName(code), "Unknown");
}

// ---- the worker -----------------------------------------------------------------

// A task that finishes when told, named by what it does; "+x" and "-x" cancel.
struct NamedTask : Quorvane::Worker::Task {
    // The log is a borrowed pointer and must outlive the task.
    explicit NamedTask(std::string n, std::vector<std::string>* log, bool valid = true)
        : name(std::move(n)), log(log), valid(valid) {}
    void Execute() override {
        Task::Execute();
        log->push_back("run " + name);
    }
    void Abort() override {
        Task::Abort();
        log->push_back("abort " + name);
    }
    // The worker aborts a task that reports false here and does not run it, as the "bad" task
    // below shows.
    bool IsValidTask() const override { return valid; }
    bool WouldCancel(const Task& other) const override {
        // The cast is unchecked and relies on the worker holding nothing but NamedTask.
        auto& o = static_cast<const NamedTask&>(other);
        // Names cancel when they differ in the first character and agree in the rest, as "+x" and
        // "-x" do. The length check keeps one-letter names out, whose empty rests would otherwise
        // match, so that "A" would cancel "B".
        return name.size() > 1 && o.name.size() > 1 && name.substr(1) == o.name.substr(1) &&
               name[0] != o.name[0];
    }
    // Compares names, not objects: two separate tasks called "A" count as repeats. Registering one
    // object twice is a different case with its own log message.
    bool IsTheSameAs(const Task& other) const override {
        return name == static_cast<const NamedTask&>(other).name;
    }
    std::string name;
    std::vector<std::string>* log;
    bool valid;
};

class WorkerTest : public ::testing::Test {
protected:
    WorkerTest() {
        engine::RegisterEngineTypes();
        host->Initialize();
    }
    std::shared_ptr<NamedTask> T(const std::string& name, bool valid = true) {
        return std::make_shared<NamedTask>(name, &log, valid);
    }
    // Finishes the running task and lets the worker move on.
    void FinishCurrent() {
        // ASSERT leaves just this helper, not the test that called it, but it keeps the next line
        // from using a null task.
        ASSERT_NE(worker.CurrentTask(), nullptr);
        // Success marks the task as finished; the worker notices this during the step and goes on
        // to the next one.
        worker.CurrentTask()->Success();
        hw.Step();
    }

    // The order of these members matters. The log comes first and is destroyed last, since tasks
    // write to it, and the host must exist before the worker that is built from it.
    std::vector<std::string> log;
    engine::HeadlessWorld hw;
    std::shared_ptr<Quorvane::Engine::ComponentHostService> host =
        std::make_shared<Quorvane::Engine::ComponentHostService>();
    Quorvane::Worker::Worker<NamedTask> worker{host};
};

TEST_F(WorkerTest, RunsOneTaskAtATimeAndPrunesCancelOutsAndRepeats) {
    // While locked, the worker only collects, so the pruning sees the complete queue. Without the
    // lock "A" would start at registration.
    worker.Lock();
    for (const char* n : {"A", "+x", "-x", "B", "A", "C", "bad"}) ASSERT_TRUE(worker.RegisterTask(T(n, std::string(n) != "bad")));
    hw.Step(3);
    EXPECT_TRUE(log.empty());  // locked
    EXPECT_EQ(worker.LockDepth(), 1);
    worker.Unlock();
    // +x/-x cancel; in A B A the first A and B go.
    EXPECT_EQ(log, (std::vector<std::string>{"run A"}));
    FinishCurrent();
    EXPECT_EQ(log, (std::vector<std::string>{"run A", "run C"}));
    // After C the worker reaches the invalid task, aborts it and finds the queue empty, all within
    // one step.
    FinishCurrent();
    EXPECT_EQ(log, (std::vector<std::string>{"run A", "run C", "abort bad"}));
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(worker.Tasks().Count(), 0);
}

TEST_F(WorkerTest, DropsARepeatOfTheRunningTaskAndADoubleRegistration) {
    ASSERT_TRUE(worker.RegisterTask(T("A")));
    // With no lock held, registration starts the task at once, before any step.
    EXPECT_EQ(log, (std::vector<std::string>{"run A"}));
    EXPECT_FALSE(worker.RegisterTask(T("A")));  // the same as the one running, none queued
    auto b = T("B");
    EXPECT_TRUE(worker.RegisterTask(b));
    engine::LogCapture capture;
    // This is the very object that is already waiting, so it is refused with a log entry, unlike
    // the repeat by name above.
    EXPECT_FALSE(worker.RegisterTask(b));
    EXPECT_TRUE(capture.Contains("Task already registered!"));
    EXPECT_TRUE(worker.RegisterTask(T("A")));  // queued behind B now, so kept
    FinishCurrent();
    FinishCurrent();
    // The second A survives because B lies between it and the running A, so the two do not follow
    // each other directly.
    EXPECT_EQ(log, (std::vector<std::string>{"run A", "run B", "run A"}));
}

TEST_F(WorkerTest, StartsAgainAfterItsHostWentAway) {
    ASSERT_TRUE(worker.RegisterTask(T("A")));
    // Task A is still unfinished at this point, so the worker is cut off in the middle of its
    // work.
    host->Deinitialize();  // the routine dies with the host
    hw.Step();
    EXPECT_FALSE(worker.IsRunning());
    host->Initialize();
    // Clears whatever the interrupted run left behind, so B is next in line. Registering it must
    // start a new routine on the revived host.
    worker.ClearTasks();
    EXPECT_TRUE(worker.RegisterTask(T("B")));
    EXPECT_EQ(log, (std::vector<std::string>{"run A", "run B"}));
}

}  // namespace

namespace {

TEST(ComponentWatcherTest, AnnouncesEnableDisableAndDestroy) {
    engine::RegisterEngineTypes();
    engine::HeadlessWorld hw;
    std::vector<std::string> seen;
    engine::Object& o = hw.GetWorld().CreateObject("Watched");
    auto* watcher = o.AddComponent<Quorvane::ComponentWatcher>();
    // The handlers are attached after the component was added, so the first enable is not recorded
    // and the list begins with "disabled".
    watcher->Enabled().Subscribe([&] { seen.push_back("enabled"); });
    watcher->Disabled().Subscribe([&] { seen.push_back("disabled"); });
    watcher->Destroyed().Subscribe([&] { seen.push_back("destroyed"); });
    o.SetActive(false);
    o.SetActive(true);
    // The object is active when it is destroyed, so the watcher announces "disabled" once more
    // before "destroyed".
    hw.GetWorld().Destroy(o);
    hw.Step();
    EXPECT_EQ(seen, (std::vector<std::string>{"disabled", "enabled", "disabled", "destroyed"}));
}

}  // namespace
