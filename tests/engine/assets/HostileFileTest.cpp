// Files made by an attacker or a careless modder: each is refused with one
// AssetError naming the file (and the line where there is one), quickly and
// within memory, and leaves nothing built behind.

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "TestTypes.h"
#include "engine/assets/AssetText.h"
#include "engine/assets/Instantiate.h"
#include "engine/assets/Scenes.h"

namespace assets_test {
namespace {

using Files = std::map<std::string, std::string>;

// Asset i names asset i+1 through its `next` field.
Files AssetChain(int n) {
    Files f;
    f["scenes/hostile.yaml"] =
        "objects:\n  - components:\n      - type: Test.Probe\n        settings: assets/c0.yaml\n";
    for (int i = 0; i < n; ++i)
        f["assets/c" + std::to_string(i) + ".yaml"] =
            "type: Test.Settings\nnext: assets/c" + std::to_string(i + 1) + ".yaml\n";
    f["assets/c" + std::to_string(n) + ".yaml"] = "type: Test.Settings\n";
    return f;
}

// Template i has template i+1 as its child; `nest` objects deep inside each.
Files TemplateChain(int n, int nest = 0) {
    Files f;
    f["scenes/hostile.yaml"] = "objects:\n  - template: templates/t0.yaml\n";
    for (int i = 0; i < n; ++i) {
        std::string text = "template:\n  name: T" + std::to_string(i) + "\n";
        std::string indent = "  ";
        // Each round opens one more child and moves four columns right, so the link ends up nest +
        // 1 levels below the root. TemplateChain(60, 20) has few enough files for the limit of 64
        // but comes to about 60 * 21 = 1260 levels of objects.
        for (int d = 0; d < nest; ++d) {
            text += indent + "children:\n" + indent + "  - name: N\n";
            indent += "    ";
        }
        text += indent + "children:\n" + indent + "  - template: templates/t" +
                std::to_string(i + 1) + ".yaml\n";
        f["templates/t" + std::to_string(i) + ".yaml"] = text;
    }
    // The end of the chain has a name of its own, so a test can look for it to prove that the
    // whole chain was built.
    f["templates/t" + std::to_string(n) + ".yaml"] = "template: {name: Last}\n";
    return f;
}

std::string SceneOf(const std::string& objects) {
    return "objects:\n" + objects;
}

std::string HolderWith(const std::string& field) {
    return SceneOf("  - components:\n      - type: Test.Holder\n        " + field + "\n");
}

std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// One refused set of files and the error it must give. The files come from a function, so the
// large texts are built only when their case runs. An empty `file` means that the name is not
// checked.
struct HostileCase {
    const char* name;
    std::function<Files()> files;  // under the data folder; loads scenes/hostile.yaml
    const char* file;              // the file the error names
    int line;                      // 0: not checked
    const char* reason;            // part of the reason
};

// In the two long chains, files 0 to 63 are the 64 that may refer to one another. The reference to
// file 64 is one too many, so the error names file 63 and the line holding that reference.
const HostileCase kCases[] = {
    // Chains across files, with the chain told link by link.
    {"an asset chain of 3000 files", [] { return AssetChain(3000); }, "assets/c63.yaml", 2,
     "files refer to one another more than 64 deep: scenes/hostile.yaml:4 -> assets/c0.yaml:2"},
    {"a template chain of 2700 files", [] { return TemplateChain(2700); }, "templates/t63.yaml", 4,
     "files refer to one another more than 64 deep: scenes/hostile.yaml:2 -> "},
    {"templates that include each other",
     [] {
         return Files{
             {"scenes/hostile.yaml", SceneOf("  - template: templates/a.yaml\n")},
             {"templates/a.yaml", "template:\n  children:\n    - template: templates/b.yaml\n"},
             {"templates/b.yaml", "template:\n  children:\n    - template: templates/a.yaml\n"}};
     },
     "templates/b.yaml", 3,
     "includes itself: scenes/hostile.yaml:2 -> templates/a.yaml:3 -> templates/b.yaml:3 -> "
     "templates/a.yaml"},
    {"templates that multiply to a million objects",
     [] {
         // Every template holds ten of the one below it, so m4 comes to 11111 objects and m5 to
         // 111111. The limit is met at m5, before m6 is reckoned up, though the files themselves
         // are tiny.
         Files f{{"scenes/hostile.yaml", SceneOf("  - template: templates/m6.yaml\n")},
                 {"templates/m0.yaml", "template: {name: Leaf}\n"}};
         for (int i = 1; i <= 6; ++i)
             f["templates/m" + std::to_string(i) + ".yaml"] =
                 "template:\n  children:\n" +
                 Repeat("    - template: templates/m" + std::to_string(i - 1) + ".yaml\n", 10);
         return f;
     },
     "templates/m5.yaml", 0, "the file makes too many objects"},
    {"nesting that adds up over included files", [] { return TemplateChain(60, 20); }, "", 0,
     "nested too deeply, counting the files that include this one"},
    // Sizes that would eat the machine.
    {"a list of 200000 numbers",
     [] {
         // 200000 repeats and the closing 7 make 200001 entries, twice what one list may hold.
         return Files{
             {"scenes/hostile.yaml", HolderWith("numbers: [" + Repeat("7, ", 200000) + "7]")}};
     },
     "scenes/hostile.yaml", 4, "a list holds more than 100000 entries"},
    {"300000 values in short lists",
     [] {
         // 3000 lists of 100 numbers: no single list comes near the limit of 100000 entries, so
         // only the count over the whole file, 300000 values, can refuse this one.
         return Files{
             {"scenes/hostile.yaml",
              HolderWith("inners: [" + Repeat("[" + Repeat("1, ", 99) + "1], ", 3000) + "]")}};
     },
     "scenes/hostile.yaml", 4, "the file holds more than 250000 values"},
    {"a value of 2 MB",
     [] {
         // 2 << 20 is 2097152, the size quoted in the reason.
         return Files{{"scenes/hostile.yaml", HolderWith("text: " + std::string(2 << 20, 'x'))}};
     },
     "scenes/hostile.yaml", 4, "a value of 2097152 bytes"},
    {"a file of 9 MB",
     [] {
         // The bulk sits in a YAML comment, so it adds no values and only the size of the file can
         // be what is refused.
         return Files{
             {"scenes/hostile.yaml", "# " + std::string(9 << 20, 'x') + "\nobjects: []\n"}};
     },
     "scenes/hostile.yaml", 0, "more than the 8 MiB a file may have"},
    {"2000 nested lists",
     [] {
         return Files{{"scenes/hostile.yaml",
                       HolderWith("numbers: " + std::string(2000, '[') + std::string(2000, ']'))}};
     },
     "scenes/hostile.yaml", 4, "values are nested too deeply (more than 256 levels)"},
    // Keys given twice, second documents, tags.
    {"a key given twice",
     [] {
         // The second position is also a bad value, but the error is about the repeated key and
         // names the line of the repeat, not of the first.
         return Files{{"scenes/hostile.yaml",
                       SceneOf("  - name: A\n    position: [1, 2, 3]\n    position: banana\n")}};
     },
     "scenes/hostile.yaml", 4, "key 'position' is given twice"},
    {"a second objects list",
     [] {
         return Files{{"scenes/hostile.yaml", "objects:\n  - name: A\nobjects:\n  - name: B\n"}};
     },
     "scenes/hostile.yaml", 3, "key 'objects' is given twice"},
    {"a component with two types",
     [] {
         return Files{
             {"scenes/hostile.yaml",
              SceneOf("  - components:\n      - type: Test.Probe\n        type: Test.Lamp\n")}};
     },
     "scenes/hostile.yaml", 4, "key 'type' is given twice"},
    {"a second document",
     [] {
         return Files{{"scenes/hostile.yaml", "objects: []\n---\nobjects: [{name: X}]\n"}};
     },
     "scenes/hostile.yaml", 2, "a second YAML document"},
    {"a custom tag",
     [] {
         return Files{{"scenes/hostile.yaml", SceneOf("  - name: !evil A\n")}};
     },
     "scenes/hostile.yaml", 2, "tag '!evil' is not allowed"},
    // What the messages say.
    {"an unterminated quote",
     [] {
         return Files{
             {"scenes/hostile.yaml", SceneOf("  - name: A\n  - name: \"B\n  - name: C\n")}};
     },
     "scenes/hostile.yaml", 3, "double-quoted value is never closed"},
    {"a NUL byte",
     [] {
         // The length is given because a std::string made from a bare literal would stop at the
         // NUL; the 16 bytes run up to and including the newline.
         return Files{{"scenes/hostile.yaml", SceneOf(std::string("  - name: \"A\0B\"\n", 16))}};
     },
     "scenes/hostile.yaml", 2, "NUL byte"},
    {"a huge bad value is cut",
     [] {
         // Only the start of the number is looked for. Quoting all 500000 digits would break the
         // bound on the message length checked in the test below.
         return Files{{"scenes/hostile.yaml", HolderWith("count: " + std::string(500000, '9'))}};
     },
     "scenes/hostile.yaml", 4, "got '99999999999"},
    {"a name that is not UTF-8 is escaped",
     [] {
         // \xFF is a raw byte in the file, while \\e reaches the file as a YAML escape for the ESC
         // character. Both must come back as printable text in the message.
         return Files{{"scenes/hostile.yaml",
                       SceneOf("  - components:\n      - type: \"Bad\xFF\\e[2J\"\n")}};
     },
     "scenes/hostile.yaml", 3, "unknown type 'Bad\\xFF\\x1B[2J'"},
};

// ADD_FAILURE and EXPECT_* do not stop the test, so a case that goes wrong still has its leftovers
// counted and the later cases still run.
TEST_F(AssetsTest, HostileFilesAreRefusedWithOneClearError) {
    for (const HostileCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Cases share names such as scenes/hostile.yaml, and files left from one case could
        // satisfy a reference in the next.
        std::filesystem::remove_all(dir_ / "data");
        for (const auto& [path, text] : c.files()) Write(path, text);
        // Counted before each load and compared after it, so the check does not depend on what the
        // world already holds.
        const size_t objectsBefore = W().ObjectCount();
        const size_t scenesBefore = W().Scenes().size();
        const size_t assetsBefore = Assets::LoadedCount();
        try {
            // Additive, because a single load replaces the scenes already there and the counts
            // could then not be compared.
            SceneManager::LoadScene("hostile", LoadSceneMode::Additive);
            ADD_FAILURE() << "loaded";
        } catch (const AssetError& e) {
            const std::string what = e.what();
            if (*c.file) EXPECT_EQ(e.File(), c.file) << what;
            if (c.line) EXPECT_EQ(e.Line(), c.line) << what;
            EXPECT_NE(e.Reason().find(c.reason), std::string::npos) << what.substr(0, 2000);
            // One readable line: bounded, no control characters.
            EXPECT_LT(what.size(), 2400u);
            // The cast matters where char is signed: bytes from 0x80 up would be negative and
            // count as control characters. A line break counts as one too, which keeps the message
            // on one line.
            EXPECT_EQ(std::count_if(what.begin(), what.end(),
                                    [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }),
                      0);
        }
        EXPECT_EQ(W().ObjectCount(), objectsBefore);
        EXPECT_EQ(W().Scenes().size(), scenesBefore);
        EXPECT_EQ(Assets::LoadedCount(), assetsBefore);
    }
}

// Long chains that stay within the bounds still load, and checking a chain of
// templates does not walk it again for each file that includes it.
TEST_F(AssetsTest, ChainsWithinTheBoundsLoad) {
    for (const auto& [path, text] : AssetChain(60)) Write(path, text);
    SceneManager::LoadScene("hostile", LoadSceneMode::Additive);
    int links = 0;
    for (auto* s = &Assets::Load<Settings>("assets/c0.yaml"); s; s = s->next) ++links;
    // AssetChain(60) makes c0 to c60, which is 61 assets.
    EXPECT_EQ(links, 61);

    // Loaded in two halves, each within the bound, a chain of 100 templates
    // is still too deep once the second half includes the first.
    for (const auto& [path, text] : TemplateChain(100)) Write(path, text);
    // t50 to t100 is 51 templates. Loading this half first matters: from t0 alone, the run would
    // meet the limit on files that refer to one another at t63 instead.
    EXPECT_EQ(Assets::LoadTemplate("templates/t50.yaml").Summary().depth, 51);
    try {
        Assets::LoadTemplate("templates/t0.yaml");
        ADD_FAILURE() << "loaded";
    } catch (const AssetError& e) {
        // t37 to t100 is exactly 64 templates and fits; t36 makes it 65, so t36 is the one
        // refused.
        EXPECT_EQ(e.File(), "templates/t36.yaml") << e.what();
        EXPECT_NE(e.Reason().find("templates include one another more than 64 deep: "
                                  "templates/t36.yaml:4 -> templates/t37.yaml:4 -> "),
                  std::string::npos)
            << e.what();
        // The chain is told right to its end, through the half that was already loaded.
        EXPECT_NE(e.Reason().find("templates/t100.yaml"), std::string::npos) << e.what();
    }
    Write("scenes/ok.yaml", "objects:\n  - template: templates/t50.yaml\n");
    // The failed load of t0 does no harm to t50, which can still be built down to its last child.
    SceneManager::LoadScene("ok", LoadSceneMode::Additive);
    EXPECT_NE(Find("Last"), nullptr);
}

// Scene files named on the command line: say what is wrong with the path.
TEST_F(AssetsTest, UnreadableSceneFilesSayWhy) {
    const auto d = dir_ / "files";
    std::filesystem::create_directories(d / "folder.yaml");
    // Opening a FIFO for reading normally waits for a writer, and this one never gets any.
    ASSERT_EQ(::mkfifo((d / "fifo.yaml").c_str(), 0600), 0);
    // gone.yaml is never created, so the link exists but its target does not.
    std::filesystem::create_symlink(d / "gone.yaml", d / "dangling.yaml");
    std::ofstream(d / "locked.yaml") << "objects: []\n";
    std::filesystem::permissions(d / "locked.yaml", std::filesystem::perms::none);
    struct Case {
        const char* file;
        const char* reason;
    };
    std::vector<Case> cases = {
        {"missing.yaml", "cannot read the scene file: not found"},
        {"folder.yaml", "it is a folder, not a file"},
        {"fifo.yaml", "it is a FIFO, not a file"},  // and the open does not hang
        {"dangling.yaml", "it is a symbolic link to nothing"},
    };
    // Root can read the file whatever its permission bits say, so the case would not fail there.
    if (::geteuid() != 0) cases.push_back({"locked.yaml", "permission denied"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            SceneManager::LoadSceneFile(d / c.file, LoadSceneMode::Additive);
            ADD_FAILURE() << "loaded";
        } catch (const AssetError& e) {
            EXPECT_EQ(e.File(), (d / c.file).string());
            EXPECT_NE(e.Reason().find(c.reason), std::string::npos) << e.what();
        }
    }
    // A scene handed over as text (from a bundle) is checked the same way.
    EXPECT_THROW(SceneManager::LoadSceneText("objects: []\nobjects: []\n", "bundles/a.yaml",
                                             LoadSceneMode::Additive),
                 AssetError);
    // No such file is written: the path only names the text in errors and gives the scene its
    // name, "b".
    Scene& s = SceneManager::LoadSceneText("objects: [{name: FromText}]\n", "bundles/b.yaml",
                                           LoadSceneMode::Additive);
    EXPECT_EQ(s.Name(), "b");
    EXPECT_NE(Find("FromText"), nullptr);
}

}  // namespace
}  // namespace assets_test
