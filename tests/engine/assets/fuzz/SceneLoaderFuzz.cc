// Outside scene text must never crash or hang the loader: each input is
// loaded as a scene beside fixed templates and data assets; an AssetError is
// a fine outcome, anything else that escapes is a finding. A scene that
// loads is unloaded again, and must leave no object behind.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/assets/AssetTypes.h"
#include "engine/assets/DataAsset.h"
#include "engine/assets/Instantiate.h"
#include "engine/assets/PersistentEvent.h"
#include "engine/assets/Scenes.h"
#include "engine/core/Color.h"
#include "engine/core/Engine.h"
#include "engine/platform/Application.h"

namespace Fuzz::Scenes {

using namespace engine;

class Tuning : public DataAsset {
public:
    float speed = 0;
    std::vector<int32_t> levels;
    Tuning* next = nullptr;
};

// A Part can hold more Parts, so an input can nest them as deep as its text allows.
class Part : public rt::Object {
public:
    std::string label;
    std::vector<std::shared_ptr<Part>> parts;
};

// Mixes numbers, text, lists, a map, a nested object, references, asset pointers and an event, so
// one component type takes the input through many kinds of value conversion.
class Gadget : public Behaviour {
public:
    int32_t count = 0;
    double ratio = 0;
    std::string text;
    std::vector<float> values;
    rt::OrderedMap<int32_t> scores;
    std::shared_ptr<Part> part;
    glm::vec3 offset{0};
    Color tint;
    Ref<Object> target;
    Ref<Gadget> peer;
    Tuning* tuning = nullptr;
    Template* spawn = nullptr;
    PersistentEvent<float> onFire;
    // Registered as a method, so an onFire listener in the input can name it. It writes ratio,
    // which makes it change state that the input can also set.
    void Fire(float v) { ratio = v; }
};

// Types are registered first, then the files are written, and Application::Setup comes last, when
// the folder it is given already has its contents.
void Setup() {
    Debug::SetEnabled(false);  // refusals are logged; the fuzzer only wants crashes
    RegisterEngineTypes();
    RegisterAssetTypes();
    auto& reg = rt::TypeRegistry::Instance();
    reg.Register<Tuning>("Fuzz.Tuning", "Fuzz")
        .Base<DataAsset>()
        .Field("speed", &Tuning::speed)
        .Field("levels", &Tuning::levels)
        .Field("next", &Tuning::next);
    // The parts field refers to the type being registered in this same statement.
    reg.Register<Part>("Fuzz.Part", "Fuzz").Field("label", &Part::label).Field("parts", &Part::parts);
    RegisterComponent<Gadget>("Fuzz.Gadget", "Fuzz")
        .Base<Behaviour>()
        .Field("count", &Gadget::count)
        .Field("ratio", &Gadget::ratio)
        .Field("text", &Gadget::text)
        .Field("values", &Gadget::values)
        .Field("scores", &Gadget::scores)
        .Field("part", &Gadget::part)
        .Field("offset", &Gadget::offset)
        .Field("tint", &Gadget::tint)
        .Field("target", &Gadget::target)
        .Field("peer", &Gadget::peer)
        .Field("tuning", &Gadget::tuning)
        .Field("spawn", &Gadget::spawn)
        .Field("onFire", &Gadget::onFire)
        .Method("Fire", &Gadget::Fire);

    // Files the inputs may name.
    const auto root = std::filesystem::temp_directory_path() /
                      ("wk-scene-fuzz-" + std::to_string(::getpid()));
    // The files hold the awkward shapes on purpose. The two data assets name each other through
    // next, so following the links never reaches an end. The first template contains the second as
    // a child, and its Gadget has id 1 and peer 1, so it refers to itself.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"assets/a.yaml", "type: Fuzz.Tuning\nspeed: 2\nlevels: [1, 2]\nnext: assets/b.yaml\n"},
        {"assets/b.yaml", "type: Fuzz.Tuning\nnext: assets/a.yaml\n"},
        {"templates/t.yaml",
         "template:\n  name: T\n  components:\n    - {type: Fuzz.Gadget, id: 1, peer: 1}\n"
         "  children:\n    - template: templates/u.yaml\n"},
        {"templates/u.yaml", "template: {name: U, position: [1, 2, 3]}\n"},
    };
    // The parent folder is made for each file because opening a stream would not create it.
    for (const auto& [path, text] : files) {
        std::filesystem::create_directories((root / "data" / path).parent_path());
        std::ofstream(root / "data" / path) << text;
    }
    ApplicationSettings s;
    s.dataFolder = root / "data";
    s.userDataFolder = root / "user";
    s.batchMode = true;
    Application::Setup(s);
}

}  // namespace Fuzz::Scenes

// The fuzzer calls this once per input in the same process, so the types, files and world are set
// up on the first call and reused. The input bytes belong to the fuzzer and are valid only during
// the call.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace engine;
    // Function statics are initialised when control first reaches them, so this runs before the
    // world below is built.
    static const bool ready = [] {
        Fuzz::Scenes::Setup();
        return true;
    }();
    (void)ready;
    static HeadlessWorld world;

    // A view with an explicit length: the bytes need not end in a zero and may contain zeros.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    World& w = world.GetWorld();
    // Taken anew for each input, since the world lives on from one input to the next.
    const size_t before = w.ObjectCount();
    try {
        Scene& scene = SceneManager::LoadSceneText(text, "fuzz.yaml", LoadSceneMode::Additive, &w);
        // Runs one frame with the scene in place, so the handlers of what was loaded are exercised
        // as well as the parsing.
        world.Step();
        SceneManager::UnloadScene(scene);
        // Objects marked for deferred destruction go at the end of a frame, so this step comes
        // before the count is compared.
        world.Step();
    } catch (const AssetError&) {
    }
    // Also reached after an AssetError, where no step has run since the throw, so a failed load
    // must have cleaned up by itself. Abort turns a leftover object into a crash the fuzzer
    // reports.
    if (w.ObjectCount() != before) std::abort();  // a bad or unloaded scene leaves nothing
    return 0;
}
