/*
 * Keeps a registry of named proxy components and delivers Java's messages to engine objects by
 * name. A new proxy object hangs under a shared parent that outlives scene loads, and starts
 * inactive so that GetOrAddNativeProxy can finish setting it up. Message delivery does not consult
 * the registry: it searches the current world, so any live object with the right name can receive.
 */
#include "sdk/core/Native/NativeProxyUtility.h"

#include "android/Java.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "sdk/core/Log.h"
#include "sdk/core/Threading/ThreadUtility.h"

namespace Quorvane::Native {

namespace {
engine::Ref<engine::Object>& Parent() {
    static engine::Ref<engine::Object> parent;
    return parent;
}
}  // namespace

// Keyed by exact component type, then by name, so a lookup by a base class misses. A record can
// outlive its component; Find tests for that, and GetOrAddNativeProxy overwrites the stale record.
std::map<std::type_index, std::map<std::string, engine::Ref<engine::Component>>>&
NativeProxyUtility::Proxies() {
    static std::map<std::type_index, std::map<std::string, engine::Ref<engine::Component>>> proxies;
    return proxies;
}

engine::Object* NativeProxyUtility::NativeProxyParent() {
    engine::Object* p = Parent().Get();
    // An object marked destroyed may still be reachable through the reference, so both cases lead
    // to a new parent.
    if (p && !p->IsDestroyed()) return p;
    engine::World* world = engine::World::Current();
    if (!world) return nullptr;
    engine::Object& o = world->CreateObject("NativeProxyParent");
    world->DontDestroyOnLoad(o);
    o.GetTransform().SetLocalPosition({0, 0, 0});
    Parent() = engine::Ref<engine::Object>(o);
    return &o;
}

engine::Object& NativeProxyUtility::CreateProxyObject(const std::string& name) {
    engine::Object* parent = NativeProxyParent();
    engine::World* world = parent ? &parent->GetWorld() : engine::World::Current();
    engine::Object& o = world->CreateObject(name);
    // Switched off before any component is added, so the initializer runs before the object
    // becomes active.
    o.SetActive(false);
    if (parent) o.GetTransform().SetParent(&parent->GetTransform(), false);
    o.GetTransform().SetLocalPosition({0, 0, 0});
    return o;
}

engine::Component* NativeProxyUtility::Find(std::type_index type, const std::string& name) {
    auto t = Proxies().find(type);
    if (t == Proxies().end()) return nullptr;
    auto it = t->second.find(name);
    if (it == t->second.end()) return nullptr;
    engine::Component* c = it->second.Get();
    if (!c || c->IsDestroyed() || c->GetObject().IsDestroyed()) return nullptr;
    return c;
}

bool NativeProxyUtility::Remove(std::type_index type, const std::string& name) {
    auto t = Proxies().find(type);
    if (t == Proxies().end()) return false;
    auto it = t->second.find(name);
    if (it == t->second.end()) return false;
    // Read before the erase, which invalidates the iterator and drops the stored reference.
    engine::Component* c = it->second.Get();
    t->second.erase(it);
    if (c && !c->GetObject().IsDestroyed()) c->GetObject().GetWorld().Destroy(c->GetObject());
    // True means a record existed, even if its object was already gone.
    return true;
}

void NativeMessages::Install() {
    android::Bridge::SetMessageSink(
        [](const std::string& objectName, const std::string& method, const std::string& arg) {
            // The strings are captured by value because the task may run after the sink's
            // arguments are gone. World and receiver are looked up at delivery, so an object
            // destroyed in the meantime is not used.
            Threading::ThreadUtility::ExecuteOnMainThread([objectName, method, arg] {
                engine::World* world = engine::World::Current();
                // An object of that name whose destroy is pending is not the receiver.
                engine::Object* target = nullptr;
                if (world)
                    for (engine::Object* o : world->LiveObjects(false))
                        if (o->Name() == objectName && !o->IsDestroyed()) {
                            target = o;
                            break;
                        }
                if (!target) {
                    Log::WarningFormat("Native message {0} for '{1}' has no receiver.", method,
                                       objectName);
                    return;
                }
                target->SendMessage(method, arg);
            });
        });
}

}  // namespace Quorvane::Native
