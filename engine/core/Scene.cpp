/*
 * Keeps each scene's ordered list of root objects and manages a world's set of scenes. Removing a
 * root leaves a null hole in roots_ instead of shifting the list, so readers skip nulls until
 * Compact closes the holes and renumbers rootIndex_. The world owns its scenes through scenes_,
 * while active_ and dontDestroy_ are plain pointers into that list. Unloading clears loaded_ and
 * destroys the objects but leaves the Scene in scenes_, so lookups have to test loaded_.
 */
#include <algorithm>
#include <string>

#include "engine/core/Debug.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace engine {

// ---- Scene -------------------------------------------------------------------

std::vector<Object*> Scene::RootObjects() const {
    std::vector<Object*> out;
    out.reserve(RootCount());
    for (Object* o : roots_)
        if (o) out.push_back(o);
    return out;
}

// Counts live roots only, so the result can be lower than rootIndex_: with {A, null, B}, B gives 1
// while its rootIndex_ is 2. Gives -1 if the object is not a root here.
int Scene::RootIndexOf(const Object& o) const {
    int i = 0;
    for (Object* r : roots_) {
        if (r == &o) return i;
        if (r) ++i;
    }
    return -1;
}

void Scene::SetRootIndex(Object& o, int index) {
    // Holes must go first: index counts live objects, and the renumbering loop below dereferences
    // every entry.
    Compact();
    auto it = std::find(roots_.begin(), roots_.end(), &o);
    if (it == roots_.end()) return;
    roots_.erase(it);
    // Clamped after the erase, so size() means the end: with three roots, index 5 becomes 2.
    index = std::clamp(index, 0, int(roots_.size()));
    roots_.insert(roots_.begin() + index, &o);
    for (size_t i = 0; i < roots_.size(); ++i) roots_[i]->rootIndex_ = int32_t(i);
}

void Scene::AddRoot(Object& o) {
    o.rootIndex_ = int32_t(roots_.size());
    roots_.push_back(&o);
}

void Scene::RemoveRoot(Object& o) {
    // The slot must really hold this object, so a root of another scene or one already removed is
    // left alone.
    if (o.rootIndex_ < 0 || size_t(o.rootIndex_) >= roots_.size() || roots_[o.rootIndex_] != &o)
        return;
    roots_[o.rootIndex_] = nullptr;
    o.rootIndex_ = -1;
    // Waits for more than 16 holes that also fill over half the slots, which spreads the cost of
    // compacting: a list of 40 slots compacts at the 21st hole.
    if (++holes_ > 16 && holes_ * 2 > roots_.size()) Compact();
}

void Scene::Compact() {
    if (!holes_) return;
    size_t j = 0;
    for (Object* o : roots_)
        if (o) {
            o->rootIndex_ = int32_t(j);
            // Writing in place works because j never gets ahead of the entry being read.
            roots_[j++] = o;
        }
    roots_.resize(j);
    holes_ = 0;
}

// ---- a world's scenes ------------------------------------------------------------

Scene& World::CreateScene(std::string name, std::string path) {
    // Scenes are held by pointer, so a Scene& stays valid when scenes_ grows.
    scenes_.push_back(std::unique_ptr<Scene>(
        new Scene(*this, std::move(name), std::move(path), nextSceneHandle_++)));
    Scene& s = *scenes_.back();
    if (!active_) active_ = &s;
    return s;
}

Scene& World::ActiveScene() {
    if (!active_ || !active_->loaded_) {
        active_ = nullptr;
        for (auto& s : scenes_)
            if (s->loaded_ && !s->dontDestroy_) {
                active_ = s.get();
                break;
            }
        if (!active_) active_ = &CreateScene("Untitled");
    }
    return *active_;
}

bool World::SetActiveScene(Scene& scene) {
    if (!scene.loaded_ || scene.dontDestroy_ || scene.world_ != this) {
        Debug::LogError("SetActiveScene: the scene '" + scene.Name() + "' is not loaded");
        return false;
    }
    active_ = &scene;
    return true;
}

std::vector<Scene*> World::Scenes() const {
    std::vector<Scene*> out;
    for (auto& s : scenes_)
        if (s->loaded_ && !s->dontDestroy_) out.push_back(s.get());
    return out;
}

Scene* World::FindScene(std::string_view name) const {
    for (auto& s : scenes_)
        if (s->loaded_ && !s->dontDestroy_ && s->name_ == name) return s.get();
    return nullptr;
}

Scene& World::DontDestroyOnLoadScene() {
    if (!dontDestroy_) {
        // CreateScene activates the new scene when none is active; restoring the old value, even
        // null, keeps this one from becoming active.
        Scene* keepActive = active_;
        dontDestroy_ = &CreateScene("DontDestroyOnLoad");
        dontDestroy_->dontDestroy_ = true;
        active_ = keepActive;
    }
    return *dontDestroy_;
}

void World::UnloadScene(Scene& scene) {
    if (scene.world_ != this || !scene.loaded_) return;
    if (scene.dontDestroy_) {
        Debug::LogError("UnloadScene: the DontDestroyOnLoad scene cannot be unloaded");
        return;
    }
    // Cleared before anything is destroyed, so code run during destruction can't find, activate or
    // move objects into this scene.
    scene.loaded_ = false;
    if (active_ == &scene) {
        active_ = nullptr;
        for (auto& s : scenes_)
            if (s->loaded_ && !s->dontDestroy_) {
                active_ = s.get();
                break;
            }
    }
    {
        detail::DispatchScope scope;
        // RootObjects returns a copy, so changes to roots_ during destruction don't disturb the
        // loop.
        for (Object* o : scene.RootObjects()) DestroyObjectNow(*o);
    }
    FreeIfIdle();
}

bool World::MoveObjectToScene(Object& o, Scene& scene) {
    if (o.destroying_) return false;
    if (scene.world_ != this || !scene.loaded_) {
        Debug::LogError("MoveObjectToScene: the scene '" + scene.Name() + "' is not loaded", &o);
        return false;
    }
    if (o.GetTransform().Parent()) {
        Debug::LogError("MoveObjectToScene: only root objects can move to another scene", &o);
        return false;
    }
    if (o.scene_ == &scene) return true;
    // Remove before add: both use the object's single rootIndex_, and AddRoot would overwrite the
    // slot number RemoveRoot needs.
    if (o.scene_) o.scene_->RemoveRoot(o);
    scene.AddRoot(o);
    SetSceneRecursive(o, &scene);
    return true;
}

void World::SetSceneRecursive(Object& o, Scene* s) {
    o.scene_ = s;
    o.dontDestroyOnLoad_ = s && s->dontDestroy_;
    for (Transform* c : o.GetTransform().Children()) SetSceneRecursive(c->GetObject(), s);
}

void World::DontDestroyOnLoad(Object& o) {
    if (o.destroying_) return;
    if (o.GetTransform().Parent()) {
        Debug::LogWarning("DontDestroyOnLoad only works for root objects", &o);
        return;
    }
    MoveObjectToScene(o, DontDestroyOnLoadScene());
}

}  // namespace engine
