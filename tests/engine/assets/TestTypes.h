/*
 * Gives the asset tests a small set of reflected types and a fixture that builds a throwaway data
 * folder with a headless world on top of it. RegisterTestTypes ties C++ fields and methods to
 * string names, which is how asset text can refer to them. Components report what happens to them
 * by adding lines to one process-wide list, which the fixture clears before each test. SetUp
 * registers the types, points the platform at the folders and then makes the world; TearDown goes
 * the other way round.
 */
#pragma once
// Types the asset tests read and write, and a data folder in a temp dir.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/DataAsset.h"
#include "engine/assets/PersistentEvent.h"
#include "engine/assets/RegisterTypes.h"
#include "engine/core/Color.h"
#include "engine/core/Engine.h"
#include "engine/platform/AppPlatform.h"

namespace assets_test {

using namespace engine;

// The static lives inside an inline function, so all the sources that include this header share
// one list. It is returned by reference, so callers can both add to it and clear it.
inline std::vector<std::string>& Events() {
    static std::vector<std::string> events;
    return events;
}

class Settings : public DataAsset {
public:
    float speed = 1;
    std::vector<int32_t> levels;
    // A plain pointer that this class does not own; two Settings may point at each other.
    Settings* next = nullptr;
};

// RegisterTestTypes repeats these numbers by hand, so a new value has to go in both places. The
// jump from 1 to 7 means a value is not its position in the list.
enum class Mode { Slow = 0, Fast = 1, Wild = 7 };

struct Inner {
    int32_t a = 0;
    std::string b;
};

// Holder keeps one of these through a shared_ptr to the base, so a Circle can sit there too.
class Shape : public rt::Reflected {
public:
    std::string label;
};
class Circle : public Shape {
public:
    float radius = 0;
};

// Records its lifecycle, and what its references read during Awake.
class Probe : public Behaviour {
public:
    std::string label;
    Ref<Object> other;
    Ref<Probe> peer;
    Settings* settings = nullptr;

    void Awake() override {
        // The label is read through the reference during Awake, so the log shows whether the
        // peer's fields were filled by then. With label "a" and a peer labelled "b" the line is
        // "Awake a peer=b"; with no peer it is "Awake a".
        std::string seen = peer ? " peer=" + peer->label : "";
        Events().push_back("Awake " + label + seen);
    }
    void OnEnable() override { Events().push_back("OnEnable " + label); }
    void Start() override { Events().push_back("Start " + label); }
    void Update() override {
        // Only the first Update is logged, so a test may step several frames and still compare
        // against a fixed list.
        if (!updated_) Events().push_back("Update " + label);
        updated_ = true;
    }
    void OnDisable() override { Events().push_back("OnDisable " + label); }
    void OnDestroy() override { Events().push_back("OnDestroy " + label); }

private:
    bool updated_ = false;
};

// Every kind of field value.
class Holder : public Component {
public:
    bool flag = false;
    int32_t count = 0;
    int64_t big = 0;
    uint32_t small = 0;
    float ratio = 0;
    double precise = 0;
    std::string text;
    // Keeps "no value" apart from an empty string, which a plain string could not do.
    std::optional<std::string> maybe;
    Mode mode = Mode::Slow;
    std::vector<int32_t> numbers;
    // vector<bool> packs its bits and hands out proxies, so code that takes a bool& to an element
    // does not work on it.
    std::vector<bool> bits;
    rt::OrderedMap<int32_t> scores;
    Inner inner;
    std::vector<Inner> inners;
    std::shared_ptr<Shape> shape;
    glm::vec3 offset{0};
    // glm takes w first, so this is the identity rotation.
    glm::quat turn{1, 0, 0, 0};
    Color tint;
    Ref<Object> target;
    Ref<Probe> probe;
    Ref<Transform> anchor;
    std::vector<Ref<Object>> targets;
    Settings* settings = nullptr;
    Template* spawn = nullptr;
    PersistentEvent<float> onFire;
    PersistentEvent<> onPing;
};

// Target for events that call a method by name. The counters are public so a test can read the
// effect of a call directly.
class Lamp : public Behaviour {
public:
    float level = 0;
    int flashes = 0;
    std::string said;
    void Flash(float v) {
        level = v;
        ++flashes;
        // Scaled and cut to a whole number to keep float formatting out of the log: 0.5 gives
        // "Flash 5".
        Events().push_back("Flash " + std::to_string(int(v * 10)));
    }
    void Toggle() { Events().push_back("Toggle"); }
    void Say(std::string s) { said = s; }
    void Fail() { throw std::runtime_error("lamp broke"); }
};

// Each test's SetUp calls this, but the registry belongs to the process, so the flag lets only the
// first call register anything.
inline void RegisterTestTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterEngineTypes();
    RegisterAssetTypes();
    auto& reg = rt::TypeRegistry::Instance();
    reg.Register<Settings>("Test.Settings", "Test")
        .Base<DataAsset>()
        .Field("speed", &Settings::speed)
        .Field("levels", &Settings::levels)
        .Field("next", &Settings::next);
    reg.Register<Mode>("Test.Mode", "Test").Values({{"Slow", 0}, {"Fast", 1}, {"Wild", 7}});
    reg.Register<Inner>("Test.Inner", "Test").Field("a", &Inner::a).Field("b", &Inner::b);
    // Shape is registered before Circle, which names it as its base.
    reg.Register<Shape>("Test.Shape", "Test").Field("label", &Shape::label);
    reg.Register<Circle>("Test.Circle", "Test").Base<Shape>().Field("radius", &Circle::radius);
    RegisterComponent<Probe>("Test.Probe", "Test")
        .Base<Behaviour>()
        .Field("label", &Probe::label)
        .Field("other", &Probe::other)
        .Field("peer", &Probe::peer)
        .Field("settings", &Probe::settings);
    RegisterComponent<Holder>("Test.Holder", "Test")
        .Base<Component>()
        .Field("flag", &Holder::flag)
        .Field("count", &Holder::count)
        .Field("big", &Holder::big)
        .Field("small", &Holder::small)
        .Field("ratio", &Holder::ratio)
        .Field("precise", &Holder::precise)
        .Field("text", &Holder::text)
        .Field("maybe", &Holder::maybe)
        .Field("mode", &Holder::mode)
        .Field("numbers", &Holder::numbers)
        .Field("bits", &Holder::bits)
        .Field("scores", &Holder::scores)
        .Field("inner", &Holder::inner)
        .Field("inners", &Holder::inners)
        .Field("shape", &Holder::shape)
        .Field("offset", &Holder::offset)
        .Field("turn", &Holder::turn)
        .Field("tint", &Holder::tint)
        .Field("target", &Holder::target)
        .Field("probe", &Holder::probe)
        .Field("anchor", &Holder::anchor)
        .Field("targets", &Holder::targets)
        .Field("settings", &Holder::settings)
        .Field("spawn", &Holder::spawn)
        .Field("onFire", &Holder::onFire)
        .Field("onPing", &Holder::onPing);
    // Only level is a field known by name; flashes and said can be read from C++ but are not
    // registered here.
    RegisterComponent<Lamp>("Test.Lamp", "Test")
        .Base<Behaviour>()
        .Field("level", &Lamp::level)
        .Method("Flash", &Lamp::Flash)
        .Method("Toggle", &Lamp::Toggle)
        .Method("Say", &Lamp::Say)
        .Method("Fail", &Lamp::Fail);
}

// A fresh data folder per test, a headless world, the test types.
class AssetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestTypes();
        Events().clear();
        // The process id and the test name keep test processes that run side by side out of each
        // other's folders.
        dir_ = std::filesystem::temp_directory_path() /
               ("wk-assets-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was cut short may have left the same folder behind.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "data");
        ApplicationSettings s;
        s.dataFolder = dir_ / "data";
        s.userDataFolder = dir_ / "user";
        AppPlatform::Setup(s);
        world_ = std::make_unique<HeadlessWorld>();
    }
    void TearDown() override {
        // The world goes first, so nothing in it is still alive when its data folder disappears.
        world_.reset();
        std::filesystem::remove_all(dir_);
    }
    // Writes a file under the data folder; returns its data path.
    std::string Write(const std::string& path, const std::string& text) {
        auto p = dir_ / "data" / path;
        // A stream does not make missing folders, so "a/b.yaml" needs "a" to exist first.
        std::filesystem::create_directories(p.parent_path());
        // Binary mode keeps line ends as given. The temporary stream closes at the end of this
        // statement, so the file is complete before the path is returned.
        std::ofstream(p, std::ios::binary) << text;
        return path;
    }
    World& W() { return world_->GetWorld(); }
    Object* Find(const std::string& name) { return W().Find(name); }

    std::filesystem::path dir_;
    std::unique_ptr<HeadlessWorld> world_;
};

}  // namespace assets_test
