#pragma once
// Loading scenes from YAML files under the data folder, at once or in the
// background, and unloading them. A scene file:
//
//   name: Demo            # optional; the file name without extension otherwise
//   objects:              # root objects, as ObjectData.h describes them
//     - name: Camera
//       ...
//
// Every object of a file is built, its fields set and its references
// resolved before any Awake runs; then Awake for all, then OnEnable for all,
// and Start before each one's first frame. A bad file builds nothing.

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "engine/assets/AssetError.h"

namespace engine {

class Scene;
class World;

enum class LoadSceneMode {
    Single,    // unload the other scenes (kept objects stay) and make it active
    Additive,  // add it beside the loaded ones
};

// A background load. Its progress reads 0 to 0.9 while the file is read
// and parsed on a worker, and 1 once the scene is built on the main thread
// (at the next drain of the main-thread queue, i.e. the next frame).
class SceneLoadOperation {
public:
    float Progress() const;
    bool IsDone() const;
    bool Failed() const;
    std::string Error() const;  // the AssetError's text, when failed
    // The built scene; null until done, and null when failed.
    Scene* GetScene() const { return scene_; }
    // Runs on the main thread once done (at once if it already is).
    void OnCompleted(std::function<void(SceneLoadOperation&)> fn);
    // Blocks until the worker has finished reading (not the build); for tools
    // and tests that must not spin.
    void WaitForParse() const;

private:
    friend class SceneManager;
    void Finish(Scene* scene, std::string error);

    mutable std::mutex mutex_;
    mutable std::condition_variable parsed_;
    bool parseDone_ = false;
    float progress_ = 0;
    bool done_ = false;
    std::string error_;
    Scene* scene_ = nullptr;
    std::vector<std::function<void(SceneLoadOperation&)>> completed_;
};

class SceneManager {
public:
    // `nameOrPath`: a path under the data folder ("scenes/ui.yaml") or a
    // scene name ("UI" means scenes/UI.yaml). Throws AssetError.
    static Scene& LoadScene(std::string_view nameOrPath,
                            LoadSceneMode mode = LoadSceneMode::Single);
    // A file named by the user (e.g. on the command line), not confined to the
    // data folder; what it refers to still is.
    static Scene& LoadSceneFile(const std::filesystem::path& file,
                                LoadSceneMode mode = LoadSceneMode::Single);
    // Builds a scene from a file's text that came from elsewhere (a bundle);
    // `name` stands for the file in errors.
    static Scene& LoadSceneText(std::string_view text, const std::string& name,
                                LoadSceneMode mode = LoadSceneMode::Single, World* world = nullptr);
    // Builds a scene from a parsed description; `file` names it in errors.
    static Scene& LoadSceneFromNode(const YAML::Node& doc, const std::string& file,
                                    LoadSceneMode mode = LoadSceneMode::Single,
                                    World* world = nullptr);
    static std::shared_ptr<SceneLoadOperation> LoadSceneAsync(
        std::string_view nameOrPath, LoadSceneMode mode = LoadSceneMode::Single);

    // Destroys the scene's objects (not those kept with DontDestroyOnLoad).
    static void UnloadScene(Scene& scene);
    // The same at the next frame; the operation completes then.
    static std::shared_ptr<SceneLoadOperation> UnloadSceneAsync(Scene& scene);

    static Scene* GetSceneByName(std::string_view name);
    static Scene& GetActiveScene();
    static bool SetActiveScene(Scene& scene);

    // The data-folder path a name or path stands for; "" when it leaves the folder.
    static std::string ResolvePath(std::string_view nameOrPath);
};

}  // namespace engine
