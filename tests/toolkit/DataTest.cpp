// The toolkit's sample data under data/toolkit: two characters of two sides
// whose numbers all come from data assets and expressions.

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ToolkitTestSupport.h"
#include "engine/assets/DataAsset.h"
#include "engine/assets/Scenes.h"
#include "engine/platform/AppPlatform.h"
#include "engine/prefs/Prefs.h"
#include "runtime/core/TypeRegistry.h"
#include "toolkit/Actors/Damageable.h"
#include "toolkit/Actors/HitBox.h"
#include "toolkit/Variables/Variables.h"

using namespace Gearkit::Actors;
using Gearkit::Variables::IntVariable;

namespace toolkit_test {
namespace {

// Runs the shipped sample data through the engine and checks the numbers that come out. The
// fixture selects that data in its constructor, so each test body can load scenes and assets by
// path straight away. The tests cover name lookup in the type registry, a variable asset tied to a
// stored preference, and a whole fight in the arena scene. In the fight, scene objects and
// variable assets are read side by side, because the characters publish level and health through
// those assets.
class DataTest : public ToolkitTest {
protected:
    DataTest() {
        UseShippedData("wk_toolkit_data_test");
    }
    // Gives null both for an unknown object and for an object without the component, so callers
    // assert on the result before they use it. A path such as "Knight/Sword" reaches a child.
    template <class T>
    T* Get(const char* object) {
        engine::Object* o = hw.GetWorld().Find(object);
        return o ? o->GetComponent<T>() : nullptr;
    }
};

TEST_F(DataTest, TypesAreRegisteredByTheirDottedNames) {
    auto& reg = rt::TypeRegistry::Instance();
    // A plus sign joins a nested type to its enclosing type. A miss does not end the loop, so one
    // run reports each absent name.
    for (const char* name : {"Gearkit.Actors.Actor",
                             "Gearkit.Actors.ActorData",
                             "Gearkit.Actors.ActorData+ActorStat",
                             "Gearkit.Actors.Actor+ActorInitMode",
                             "Gearkit.Actors.ActorFaction",
                             "Gearkit.Actors.ActorAttribute",
                             "Gearkit.Actors.ValueCurve",
                             "Gearkit.Actors.ActorStatProvider",
                             "Gearkit.Actors.ActorStatProvider+StatMultiplier",
                             "Gearkit.Actors.IntStatScale",
                             "Gearkit.Actors.FloatStatScale",
                             "Gearkit.Actors.ActorResource",
                             "Gearkit.Actors.ActorResourceContainer",
                             "Gearkit.Actors.IOwnable",
                             "Gearkit.Actors.OwnableBehaviour",
                             "Gearkit.Actors.OwnableDistributor",
                             "Gearkit.Actors.Damageable",
                             "Gearkit.Actors.HitBox",
                             "Gearkit.Variables.IntVariable",
                             "Gearkit.Variables.FloatVariable",
                             "Gearkit.Variables.StringVariable",
                             "Gearkit.Variables.ActorVariable",
                             "Gearkit.Variables.VoidVariable",
                             "Gearkit.Variables.IntVariableListener",
                             "Gearkit.Variables.ActorVariableListener",
                             "Gearkit.Variables.VoidVariableListener",
                             "Gearkit.Types.Void"})
        EXPECT_NE(reg.Find(name), nullptr) << name;
    auto* hitBox = reg.Find("Gearkit.Actors.HitBox");
    ASSERT_NE(hitBox, nullptr);
    EXPECT_TRUE(hitBox->IsAssignableTo(*reg.Find("Gearkit.Actors.IOwnable")));
    // The method is looked up by its string, so renaming it in the class alone would fail here.
    EXPECT_NE(reg.Find("Gearkit.Actors.Damageable")->FindMethod("OnActorStatsUpdate"), nullptr);
}

TEST_F(DataTest, AnIntegerVariableStartsFromItsStoredPreference) {
    // Assets load once per data folder: a fresh folder each run, so that the
    // load (and its read of the preference) happens every time.
    static int run = 0;
    // The process id keeps parallel runs apart, and the counter keeps repeats within one process
    // apart.
    auto folder = std::filesystem::temp_directory_path() /
                  ("wk_toolkit_slain_" + std::to_string(::getpid()) + "_" + std::to_string(++run));
    std::filesystem::create_directories(folder / "toolkit/variables");
    // copy_file does not create parent directories, so they have to exist by now. Overwriting
    // covers a folder left behind by an earlier process with the same id.
    std::filesystem::copy_file(
        std::filesystem::path(WK_DATA_DIR) / "toolkit/variables/slimes_slain.yaml",
        folder / "toolkit/variables/slimes_slain.yaml",
        std::filesystem::copy_options::overwrite_existing);
    engine::ApplicationSettings s;
    s.dataFolder = folder;
    s.userDataFolder = std::filesystem::temp_directory_path() / "wk_toolkit_data_test";
    s.batchMode = true;
    engine::AppPlatform::Setup(s);
    // The preference has to be stored before the asset is loaded, since the load is what reads it.
    engine::Prefs::SetInt("slimes_slain", 4);
    auto& slain = engine::Assets::Load<IntVariable>("toolkit/variables/slimes_slain.yaml");
    EXPECT_EQ(slain.Value(), 4);
    slain.SetValue(5);
    // SetValue writes through to the preference; no separate save call is needed.
    EXPECT_EQ(engine::Prefs::GetInt("slimes_slain"), 5);
}

TEST_F(DataTest, TheArenaFightRunsOnItsData) {
    engine::SceneManager::LoadScene("toolkit/scenes/arena.yaml");
    hw.Step();
    auto* knight = Get<Actor>("Knight");
    auto* slime = Get<Actor>("Slime");
    ASSERT_TRUE(knight && slime);
    ASSERT_NE(knight->StatProvider(), nullptr);
    // These are the same instances the scene's knight works with, so later changes to its level
    // and health show up in them.
    auto& level = engine::Assets::Load<IntVariable>("toolkit/variables/knight_level.yaml");
    auto& health = engine::Assets::Load<IntVariable>("toolkit/variables/knight_health.yaml");

    // Vitality 12 plus half a point per level (12.5 goes to the even 12).
    auto stats = knight->StatProvider()->ActorCurrentStats();
    // Stops the test here if the count is off, as the lines below index into the list.
    ASSERT_EQ(stats.size(), 3u);
    EXPECT_EQ(stats[0].ActorAttribute->DefinedName(), "Vitality");
    EXPECT_EQ(stats[0].Value, 12);
    EXPECT_EQ(stats[1].Value, 4);
    EXPECT_EQ(stats[2].Value, 3);
    EXPECT_FLOAT_EQ(knight->MaxMovementSpeed(), 3.5f);  // 2 + agi * 0.5
    EXPECT_EQ(knight->Damageable()->MaxHealth(), 120);  // vit * 10
    EXPECT_EQ(health.Value(), 120);
    EXPECT_EQ(level.Value(), 1);
    EXPECT_EQ(knight->StatProvider()->ExpNextLevel(), 20);
    EXPECT_EQ(slime->Damageable()->MaxHealth(), 25);  // vit * 5
    EXPECT_NE(knight->Faction(), slime->Faction());
    EXPECT_EQ(knight->Faction()->FactionName(), "Heroes");
    hw.Step();
    EXPECT_TRUE(knight->IsGrounded());
    EXPECT_FALSE(slime->IsGrounded());

    auto* sword = Get<HitBox>("Knight/Sword");
    ASSERT_NE(sword, nullptr);
    EXPECT_EQ(sword->power.Value, 9);  // mig * 2 + b
    // The raw pointer would dangle once the sword is destroyed, while the Ref can still be tested
    // afterwards.
    engine::Ref<HitBox> swordRef(sword);

    // Three passes through the sword: 25 - 9 - 9 - 9, and the third kills.
    auto& slimeAt = slime->GetTransform();
    int deaths = 0;
    slime->Damageable()->Events().onDeath.AddListener([&] { ++deaths; });
    std::vector<int> left;
    for (int pass = 0; pass < 3; ++pass) {
        // Each pass takes two steps: one within the sword's reach, after which the health is
        // noted, and one outside it, so that the next pass is a new contact.
        slimeAt.SetPosition(glm::vec3(0, 0, 1.5f));
        hw.Step();
        left.push_back(slime->Damageable()->Health());
        slimeAt.SetPosition(glm::vec3(0, 0, 3));
        hw.Step();
    }
    // The last hit would give 7 - 9 = -2, but health stops at 0.
    EXPECT_EQ(left, (std::vector<int>{16, 7, 0}));
    EXPECT_EQ(deaths, 1);
    EXPECT_FALSE(slime->GetObject().ActiveSelf());  // the death binding in the data
    // The kill is credited to the character who owns the sword, not to the sword.
    EXPECT_EQ(slime->Damageable()->LastAttacker(), knight);
    hw.Step(2);
    EXPECT_FALSE(swordRef);  // three hits were all it had

    // A level-up raises vitality, and the maximum follows the stats.
    knight->StatProvider()->SetExperience(25);
    // 25 experience is past the 20 that level 1 asked for.
    EXPECT_EQ(level.Value(), 2);
    knight->StatProvider()->UpdateActorCurrentStats();
    // At level 2 vitality is 12 + 2 * 0.5 = 13, and 13 * 10 gives 130.
    EXPECT_EQ(knight->Damageable()->MaxHealth(), 130);
    hw.Step(40);  // 0.05 a frame
    // The old maximum was 120, so anything above it shows that health refills towards the new one.
    // The exact amount is left open.
    EXPECT_GT(knight->Damageable()->Health(), 120);
    EXPECT_EQ(health.Value(), knight->Damageable()->Health());
}

}  // namespace
}  // namespace toolkit_test
