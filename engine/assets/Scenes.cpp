/*
 * Turns scene YAML into a live scene, at once or in the background. The synchronous loads narrow
 * step by step to LoadSceneFromNode: name to path, path to text, text to parsed node, node to
 * objects. LoadSceneAsync splits that chain: a worker reads and parses while a repeating timer in
 * the world waits for the result and calls the same builder. Worker and timer meet in a
 * mutex-guarded Job; callers watch a SceneLoadOperation, whose Finish publishes the outcome and
 * runs the callbacks.
 */
#include "engine/assets/Scenes.h"

#include "engine/assets/AssetText.h"
#include "engine/assets/DataAsset.h"
#include "engine/assets/ObjectData.h"
#include "engine/core/Debug.h"
#include "engine/core/Timers.h"
#include "engine/core/World.h"
#include "engine/platform/AppPlatform.h"
#include "runtime/core/Threads.h"

namespace fs = std::filesystem;

namespace engine {
namespace {

// One worker reads and parses files; building stays on the main thread.
rt::ThreadPool& Loader() {
    static rt::ThreadPool pool(1, "scene-loader");
    return pool;
}

World& CurrentWorld() {
    World* w = World::Current();
    // LoadSceneText catches this and rethrows it as an AssetError naming the file; LoadSceneAsync
    // lets it reach the caller as it is.
    if (!w) throw std::logic_error("no world to load scenes into");
    return *w;
}

}  // namespace

// ---- operation ----------------------------------------------------------------

float SceneLoadOperation::Progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
}

bool SceneLoadOperation::IsDone() const {
    std::lock_guard lock(mutex_);
    return done_;
}

bool SceneLoadOperation::Failed() const {
    std::lock_guard lock(mutex_);
    // An operation still running counts as not failed, and success is an empty error text.
    return done_ && !error_.empty();
}

std::string SceneLoadOperation::Error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void SceneLoadOperation::WaitForParse() const {
    std::unique_lock lock(mutex_);
    parsed_.wait(lock, [&] { return parseDone_ || done_; });
}

void SceneLoadOperation::OnCompleted(std::function<void(SceneLoadOperation&)> fn) {
    if (!fn) return;
    {
        // Testing done_ and queuing share one lock with the swap in Finish, so a callback is
        // either in the list Finish takes or finds done_ set and runs below; none is lost or run
        // twice.
        std::lock_guard lock(mutex_);
        if (!done_) {
            completed_.push_back(std::move(fn));
            return;
        }
    }
    Guarded(nullptr, [&] { fn(*this); });
}

void SceneLoadOperation::Finish(Scene* scene, std::string error) {
    std::vector<std::function<void(SceneLoadOperation&)>> callbacks;
    {
        std::lock_guard lock(mutex_);
        scene_ = scene;
        error_ = std::move(error);
        progress_ = 1;
        done_ = true;
        parseDone_ = true;
        // Taken under the lock but run after it: a callback may call Progress() or OnCompleted(),
        // which lock mutex_ again, and std::mutex is not recursive.
        callbacks.swap(completed_);
    }
    parsed_.notify_all();
    for (auto& fn : callbacks) Guarded(nullptr, [&] { fn(*this); });
}

// ---- manager ------------------------------------------------------------------

std::string SceneManager::ResolvePath(std::string_view nameOrPath) {
    std::string s(nameOrPath);
    // Only a bare word is expanded: "ui" becomes "scenes/ui.yaml", while "ui.yaml" has an
    // extension and "menus/main" has a slash, so both go on unchanged.
    if (s.find('/') == std::string::npos && fs::path(s).extension().empty())
        s = "scenes/" + s + ".yaml";
    return Assets::Normalize(s);
}

Scene& SceneManager::LoadSceneFromNode(const YAML::Node& doc, const std::string& file,
                                       LoadSceneMode mode, World* world) {
    World& w = world ? *world : CurrentWorld();
    ReadContext ctx(file);
    if (!doc.IsMap()) ctx.Fail(doc, "expected a scene (a mapping with 'objects:')");
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        std::string key = it->first.IsScalar() ? it->first.Scalar() : std::string();
        // A key that is not a scalar became an empty string above and is refused here too.
        if (key != "name" && key != "objects")
            ctx.Fail(it->first, "unknown key " + Echo(key) + " in a scene (known: name, objects)");
    }
    std::string name = fs::path(file).stem().string();
    if (const YAML::Node n = doc["name"]; n.IsDefined()) {
        if (!n.IsScalar()) ctx.Fail(n, "expected a scene name");
        name = n.Scalar();
    }
    const YAML::Node objects = doc["objects"];
    if (objects.IsDefined() && !objects.IsNull() && !objects.IsSequence())
        ctx.Fail(objects, "expected a list of objects");

    // Created only after the shape checks above, so their failures have nothing to undo.
    Scene& scene = w.CreateScene(name, file);
    detail::TreeBuild build;
    build.scene = &scene;
    {
        // Lives to the end of this block. On failure the objects are destroyed while the batch is
        // still open; on success in Single mode the old scenes are unloaded and this one is active
        // before it closes.
        AwakeBatch batch(&w);
        try {
            if (objects.IsSequence())
                for (const auto& o : objects) detail::ReadObject(o, ctx, build, nullptr);
            // Must follow the last object: references are deferred while reading, since one object
            // may name another further down the file.
            ctx.Finish();
        } catch (const YAML::Exception& e) {
            detail::DestroyCreated(build);
            w.UnloadScene(scene);
            // Gives a plain yaml-cpp error the file name and position. It comes after the cleanup
            // because Fail throws.
            ctx.Fail(e.mark, e.msg);
        } catch (...) {
            detail::DestroyCreated(build);
            w.UnloadScene(scene);
            throw;
        }
        // The old scenes go only once the new one is complete, so a bad file leaves them loaded.
        if (mode == LoadSceneMode::Single) {
            for (Scene* other : w.Scenes())
                if (other != &scene && !other->IsDontDestroyOnLoad()) w.UnloadScene(*other);
            w.SetActiveScene(scene);
        }
    }
    return scene;
}

Scene& SceneManager::LoadSceneText(std::string_view text, const std::string& name,
                                   LoadSceneMode mode, World* world) {
    try {
        return LoadSceneFromNode(detail::ParseYaml(text, name), name, mode, world);
    } catch (const AssetError&) {
        throw;
    } catch (const std::exception& e) {
        // Whatever else a bad file runs into still names the file.
        throw AssetError(name, 0, 0, e.what());
    }
}

Scene& SceneManager::LoadSceneFile(const fs::path& file, LoadSceneMode mode) {
    const std::string name = file.string();
    std::string reason;
    auto text = ReadAssetText(file, reason);
    if (!text) throw AssetError(name, 0, 0, "cannot read the scene file: " + reason);
    return LoadSceneText(*text, name, mode);
}

Scene& SceneManager::LoadScene(std::string_view nameOrPath, LoadSceneMode mode) {
    std::string key = ResolvePath(nameOrPath);
    if (key.empty())
        throw AssetError(std::string(nameOrPath), 0, 0, "the path leaves the data folder");
    std::string reason;
    auto text = ReadAssetText(fs::path(AppPlatform::DataPath()) / key, reason);
    if (!text) throw AssetError(key, 0, 0, "cannot read the scene file: " + reason);
    return LoadSceneText(*text, key, mode);
}

std::shared_ptr<SceneLoadOperation> SceneManager::LoadSceneAsync(std::string_view nameOrPath,
                                                                 LoadSceneMode mode) {
    World& world = CurrentWorld();
    auto op = std::make_shared<SceneLoadOperation>();
    // What the worker hands to the main thread.
    struct Job {
        std::mutex mutex;
        bool ready = false;
        YAML::Node doc;
        std::string error;
    };
    auto job = std::make_shared<Job>();
    std::string key = ResolvePath(nameOrPath);
    fs::path file = key.empty() ? fs::path() : fs::path(AppPlatform::DataPath()) / key;
    // A path outside the folder is not thrown here; the worker reports it through the operation,
    // like a file that cannot be read.
    if (key.empty()) key = std::string(nameOrPath);
    Loader().Post([op, job, file, key] {
        YAML::Node doc;
        std::string error;
        if (file.empty()) {
            error = AssetError(key, 0, 0, "the path leaves the data folder").what();
        } else if (std::string reason; auto text = ReadAssetText(file, reason)) {
            try {
                doc = detail::ParseYaml(*text, key);
            } catch (const AssetError& e) {
                error = e.what();
            }
        } else {
            error = AssetError(key, 0, 0, "cannot read the scene file: " + reason).what();
        }
        {
            // The job is made ready before parseDone_ is set, so once WaitForParse returns, the
            // next poll is sure to find the result.
            std::lock_guard lock(job->mutex);
            job->doc = std::move(doc);
            job->error = std::move(error);
            job->ready = true;
        }
        {
            std::lock_guard lock(op->mutex_);
            op->progress_ = 0.9f;
            op->parseDone_ = true;
        }
        op->parsed_.notify_all();
    });
    // Polled once per frame by the world's timers; built on the main thread.
    auto poll = std::make_shared<Disposable>();
    *poll = world.TimerList().Add(
        0, 0, true,
        [op, job, key, mode, poll, &world] {
            YAML::Node doc;
            std::string error;
            {
                std::lock_guard lock(job->mutex);
                if (!job->ready) return;
                doc = std::move(job->doc);
                error = std::move(job->error);
            }
            // Ends the polling before the build, because the job's result has just been moved out
            // and must not be used twice.
            poll->Dispose();
            if (error.empty()) {
                try {
                    // Builds into the world that was current when the load was requested, even if
                    // another is current by now.
                    Scene& s = LoadSceneFromNode(doc, key, mode, &world);
                    op->Finish(&s, {});
                    return;
                } catch (const AssetError& e) {
                    error = e.what();
                } catch (const std::exception& e) {
                    error = key + ": " + e.what();
                }
            }
            Debug::LogError(error);
            op->Finish(nullptr, error);
        },
        TimeKind::Real);
    return op;
}

void SceneManager::UnloadScene(Scene& scene) {
    scene.GetWorld().UnloadScene(scene);
}

std::shared_ptr<SceneLoadOperation> SceneManager::UnloadSceneAsync(Scene& scene) {
    auto op = std::make_shared<SceneLoadOperation>();
    {
        std::lock_guard lock(op->mutex_);
        // There is nothing to parse, so WaitForParse returns at once instead of waiting for the
        // next frame.
        op->parseDone_ = true;
    }
    World* world = &scene.GetWorld();
    int handle = scene.Handle();
    // The timer lives in the scene's world, so the world is alive when it runs;
    // the scene may not be: look it up again.
    world->TimerList().Add(
        0, 0, false,
        [op, world, handle] {
            for (Scene* s : world->Scenes())
                if (s->Handle() == handle) {
                    world->UnloadScene(*s);
                    break;
                }
            // Completes without an error even when the scene was already gone; GetScene() stays
            // null either way.
            op->Finish(nullptr, {});
        },
        TimeKind::Real);
    return op;
}

Scene* SceneManager::GetSceneByName(std::string_view name) {
    // Having no world simply means nothing is found here, whereas GetActiveScene throws.
    World* w = World::Current();
    return w ? w->FindScene(name) : nullptr;
}

Scene& SceneManager::GetActiveScene() {
    return CurrentWorld().ActiveScene();
}

bool SceneManager::SetActiveScene(Scene& scene) {
    return scene.GetWorld().SetActiveScene(scene);
}

}  // namespace engine
