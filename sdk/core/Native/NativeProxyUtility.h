#pragma once
// Named engine objects that receive messages from Java code, kept under one
// persistent parent "NativeProxyParent" (made again when it is gone). Main
// thread only.

#include <functional>
#include <map>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace Quorvane::Native {

struct NativeProxyUtility {
    // Adds a component of some class to a proxy object being made.
    using ComponentAdder = std::function<engine::Component*(engine::Object&)>;
    template <class C>
    static ComponentAdder Add() {
        return [](engine::Object& o) -> engine::Component* { return o.AddComponent<C>(); };
    }

    static engine::Object* NativeProxyParent();

    // The live component of class T on the object of that name, else a new
    // inactive object with T and the additional components under the
    // parent, the initializer called with them, then activated.
    template <class T>
    static T* GetOrAddNativeProxy(
        const std::string& proxyGameObjectName,
        const std::vector<ComponentAdder>& additionalComponents = {},
        const std::function<void(T&, const std::vector<engine::Component*>&)>& initializer = {}) {
        if (T* live = GetNativeProxy<T>(proxyGameObjectName)) return live;
        engine::Object& o = CreateProxyObject(proxyGameObjectName);
        T* component = o.AddComponent<T>();
        for (const auto& add : additionalComponents)
            if (add) add(o);
        Proxies()[typeid(T)][proxyGameObjectName] = engine::Ref<engine::Component>(component);
        if (initializer) initializer(*component, o.Components());
        o.SetActive(true);
        return component;
    }

    template <class T>
    static T* GetNativeProxy(const std::string& proxyGameObjectName) {
        return dynamic_cast<T*>(Find(typeid(T), proxyGameObjectName));
    }

    // Forgets the record and destroys the object; true when there was one.
    template <class T>
    static bool RemoveNativeProxy(const std::string& proxyGameObjectName) {
        return Remove(typeid(T), proxyGameObjectName);
    }

private:
    static std::map<std::type_index, std::map<std::string, engine::Ref<engine::Component>>>&
    Proxies();
    static engine::Object& CreateProxyObject(const std::string& name);
    static engine::Component* Find(std::type_index type, const std::string& name);
    static bool Remove(std::type_index type, const std::string& name);
};

// Delivers the messages that Java code sends to engine objects by name: on
// the main thread, to the components of the first live object of that name.
struct NativeMessages {
    static void Install();
};

}  // namespace Quorvane::Native
