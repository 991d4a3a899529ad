/*
 * Prepares the process and the world for the toolkit tests. Types are registered once, while
 * stored preferences and the random seed are reset for each test, so no test depends on those that
 * ran before it.
 */
#include "ToolkitTestSupport.h"

#include <filesystem>

#include "engine/animation/RegisterTypes.h"
#include "engine/assets/RegisterTypes.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/physics3d/Physics.h"
#include "engine/platform/AppPlatform.h"
#include "engine/prefs/Prefs.h"
#include "toolkit/RegisterTypes.h"

namespace toolkit_test {

void EnsureTypes() {
    static const bool done = [] {
        engine::RegisterEngineTypes();
        engine::RegisterAssetTypes();
        engine::RegisterAnimationTypes();
        engine::RegisterNavigationTypes();
        engine::RegisterPhysics3DTypes();
        Gearkit::RegisterToolkitTypes();
        return true;
    }();
    (void)done;
}

void UseShippedData(const char* userFolder) {
    engine::ApplicationSettings s;
    s.dataFolder = WK_DATA_DIR;
    // The path is the same on each run, so data from an earlier run may still be there.
    s.userDataFolder = std::filesystem::temp_directory_path() / userFolder;
    s.batchMode = true;
    engine::AppPlatform::Setup(s);
}

ToolkitTest::ToolkitTest() {
    EnsureTypes();
    engine::Prefs::DeleteAll();
    engine::Random::InitState(1);
}

ToolkitTest::~ToolkitTest() = default;

ToolkitTest::Character ToolkitTest::MakeCharacter(const std::string& name,
                                                  Gearkit::Actors::ActorData* data) {
    Character c;
    // Holds back waking until the function returns, when the actor and its stat provider already
    // point at each other and the data is set.
    engine::AwakeBatch batch(&hw.GetWorld());
    c.object = &hw.GetWorld().CreateObject(name);
    c.actor = c.object->AddComponent<Gearkit::Actors::Actor>();
    c.stats = c.object->AddComponent<Gearkit::Actors::ActorStatProvider>();
    c.actor->actorData = data;
    c.actor->statProvider = c.stats;
    c.stats->_owner = c.actor;
    return c;
}

}  // namespace toolkit_test
