/*
 * Checks how an owner reaches objects: set directly, passed on to spawned copies, or handed down a
 * hierarchy by a distributor. A probe component notes each call of its owner hook, so the tests
 * can tell a stored owner from a hook that actually ran. Some tests write `_owner` directly to
 * give an object an owner without going through the setter, then trigger the spawn or distribution
 * under test.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ToolkitTestSupport.h"
#include "engine/core/RegisterTypes.h"
#include "toolkit/Actors/Ownable.h"

using namespace Gearkit::Actors;

namespace toolkit_test {
namespace {

// Records every owner hook it receives.
class OwnerProbe : public OwnableBehaviour {
public:
    void OnOwnerChanged(Actor* newOwner) override {
        // Stores the name, not the pointer, so the record stays readable after the owner is
        // destroyed.
        calls.push_back(newOwner ? newOwner->GetObject().Name() : "none");
    }
    std::vector<std::string> calls;
};

// A kind of distributor: FindAllOwnables keeps it.
class SpecialDistributor : public OwnableDistributor {};

class OwnershipTest : public ToolkitTest {
protected:
    OwnershipTest() {
        // The constructor runs for every test, but the static initialiser runs once per process,
        // so the types are registered a single time.
        static const bool registered = [] {
            engine::RegisterComponent<OwnerProbe>("Tests.OwnerProbe", "Tests")
                .Base<OwnableBehaviour>();
            engine::RegisterComponent<SpecialDistributor>("Tests.SpecialDistributor", "Tests")
                .Base<OwnableDistributor>();
            return true;
        }();
        (void)registered;
        hero = MakeCharacter("Hero", &data);
    }
    OwnerProbe* Probe(const std::string& name, engine::Transform* parent = nullptr) {
        engine::Object& o = hw.GetWorld().CreateObject(name);
        if (parent) o.GetTransform().SetParent(parent);
        return o.AddComponent<OwnerProbe>();
    }
    ActorData& data = MakeAsset<ActorData>("Data");
    Character hero;
};

TEST_F(OwnershipTest, TheSetterAlwaysRunsTheHookAndADestroyedOwnerIsNone) {
    auto* p = Probe("P");
    p->SetOwner(hero.actor);
    // Setting the same owner again is not skipped: the hook runs a second time.
    p->SetOwner(hero.actor);
    EXPECT_EQ(p->calls, (std::vector<std::string>{"Hero", "Hero"}));
    EXPECT_EQ(p->Owner(), hero.actor);
    engine::DestroyImmediate(*hero.object);
    // No step is needed in between; the destroyed owner reads as null straight away.
    EXPECT_EQ(p->Owner(), nullptr);
}

TEST_F(OwnershipTest, SpawnCopiesCarryTheSpawnersOwner) {
    auto* spawner = Probe("Spawner");
    auto* templ = Probe("Bullet");
    templ->GetObject().SetActive(false);  // a template kept in the scene
    spawner->_owner = hero.actor;

    OwnerProbe* copy =
        spawner->SpawnWithOwnership(*templ, glm::vec3(1, 2, 3), engine::Euler(0, 90, 0));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, templ);
    EXPECT_EQ(copy->GetObject().Name(), "Bullet(Clone)");
    EXPECT_EQ(copy->Owner(), hero.actor);
    EXPECT_EQ(copy->calls, (std::vector<std::string>{"Hero"}));
    EXPECT_EQ(copy->GetTransform().Position(), glm::vec3(1, 2, 3));
    EXPECT_NEAR(copy->GetTransform().EulerAngles().y, 90.0f, 1e-3f);

    auto& mount = hw.GetWorld().CreateObject("Mount");
    mount.GetTransform().SetPosition(glm::vec3(5, 0, 0));
    // This overload parents the copy to the mount with a zero local position, so its world
    // position is the mount's (5, 0, 0).
    OwnerProbe* mounted = spawner->SpawnWithOwnership(*templ, mount.GetTransform());
    ASSERT_NE(mounted, nullptr);
    EXPECT_EQ(mounted->GetTransform().Parent(), &mount.GetTransform());
    EXPECT_EQ(mounted->GetTransform().LocalPosition(), glm::vec3(0));
    EXPECT_EQ(mounted->GetTransform().Position(), glm::vec3(5, 0, 0));

    // A spawner without an owner gives none, and the hook still runs.
    auto* ownerless = Probe("Ownerless");
    OwnerProbe* orphan = ownerless->SpawnWithOwnership(*templ, glm::vec3(0), glm::quat(1, 0, 0, 0));
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->Owner(), nullptr);
    EXPECT_EQ(orphan->calls, (std::vector<std::string>{"none"}));
}

TEST_F(OwnershipTest, DistributorHandsItsOwnerDown) {
    engine::Object& root = hw.GetWorld().CreateObject("Weapon");
    auto* dist = root.AddComponent<OwnableDistributor>();
    auto* onRoot = root.AddComponent<OwnerProbe>();
    auto* child = Probe("Barrel", &root.GetTransform());
    auto* special =
        Probe("Special", &root.GetTransform())->GetObject().AddComponent<SpecialDistributor>();
    // This object carries a probe and a plain distributor; the search should list the probe and
    // leave out the distributor.
    auto* other =
        Probe("Other", &root.GetTransform())->GetObject().AddComponent<OwnableDistributor>();
    auto* hidden = Probe("Hidden", &root.GetTransform());
    hidden->GetObject().SetActive(false);

    dist->FindAllOwnables();
    std::vector<OwnableBehaviour*> found;
    for (const auto& r : dist->Ownables()) found.push_back(r.Get());
    // In the engine's order; plain distributors (itself too) left out, a kind of one kept.
    OwnableBehaviour* specialProbe = special->GetComponent<OwnerProbe>();
    OwnableBehaviour* otherProbe = other->GetComponent<OwnerProbe>();
    // The root's own probe comes first, then the children in the order they were made. On
    // "Special" the probe was added before the distributor, so it is listed first.
    EXPECT_EQ(found,
              (std::vector<OwnableBehaviour*>{onRoot, child, specialProbe, special, otherProbe}));

    dist->_owner = hero.actor;
    dist->DistributeOwnership();
    EXPECT_EQ(onRoot->Owner(), hero.actor);
    EXPECT_EQ(child->calls, (std::vector<std::string>{"Hero"}));
    EXPECT_EQ(other->Owner(), nullptr);   // keeps its own owner
    EXPECT_EQ(hidden->Owner(), nullptr);  // not listed

    // Listing itself writes its own owner again and runs its own (empty) hook.
    dist->SetOwnables({engine::Ref<OwnableBehaviour>(dist)});
    // Returning at all matters here: if writing its own owner started another distribution, this
    // call would never end.
    dist->DistributeOwnership();
    EXPECT_EQ(dist->Owner(), hero.actor);
}

TEST_F(OwnershipTest, DistributesOnTheFirstFrameWhenAsked) {
    engine::Object& root = hw.GetWorld().CreateObject("Launcher");
    OwnerProbe* part = nullptr;
    {
        // Owner, flag and list are all filled in before the batch goes out of scope, so they are
        // in place by the first frame.
        engine::AwakeBatch batch(&hw.GetWorld());
        auto* dist = root.AddComponent<OwnableDistributor>();
        part = root.AddComponent<OwnerProbe>();
        dist->_owner = hero.actor;
        dist->distributeOnStart = true;
        dist->ownables = {engine::Ref<OwnableBehaviour>(part)};
    }
    // Leaving the batch hands nothing out yet; the single hook call comes with the first step.
    EXPECT_TRUE(part->calls.empty());
    hw.Step();
    EXPECT_EQ(part->calls, (std::vector<std::string>{"Hero"}));
}

}  // namespace
}  // namespace toolkit_test
