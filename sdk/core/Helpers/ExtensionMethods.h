#pragma once
// Small helpers on lists and sequences: a one-element sequence, a random
// pick and shuffle, a bounds-checked swap, the last element, the distinct
// elements by key, the first components down a tree, and the dependency
// order the service registry uses.

#include <functional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Random.h"
#include "engine/core/Transform.h"
#include "runtime/core/Exceptions.h"

namespace Quorvane {

struct ExtensionMethods {
    template <class T>
    static std::vector<T> Yield(T item) {
        std::vector<T> out;
        out.push_back(std::move(item));
        return out;
    }

    // A default value for an empty list; else an element at a random index
    // (the engine's random range, or the given source).
    template <class T>
    static T PickRandom(const std::vector<T>& list) {
        if (list.empty()) return T{};
        return list[size_t(engine::Random::Range(0, int(list.size())))];
    }
    template <class T>
    static T PickRandom(const std::vector<T>& list, engine::RandomSource& random) {
        if (list.empty()) return T{};
        return list[random.NextBelow(uint32_t(list.size()))];
    }

    // Fisher-Yates from the back.
    template <class T>
    static void Shuffle(std::vector<T>& list) {
        ShuffleWith(list, [](size_t n) { return size_t(engine::Random::Range(0, int(n))); });
    }
    template <class T>
    static void Shuffle(std::vector<T>& list, engine::RandomSource& random) {
        ShuffleWith(list, [&](size_t n) { return size_t(random.NextBelow(uint32_t(n))); });
    }

    // Does nothing unless both indices are inside the list.
    template <class T>
    static void Swap(std::vector<T>& list, long i, long j) {
        const long n = long(list.size());
        if (i < 0 || j < 0 || i >= n || j >= n) return;
        std::swap(list[size_t(i)], list[size_t(j)]);
    }

    template <class T>
    static T Last(const std::vector<T>& list) {
        return list.empty() ? T{} : list.back();
    }

    // In order, skipping any element whose key was seen before.
    template <class T, class KeyFn>
    static std::vector<T> DistinctBy(const std::vector<T>& items, KeyFn key) {
        using K = std::decay_t<decltype(key(items.front()))>;
        std::unordered_set<K> seen;
        std::vector<T> out;
        for (const T& item : items)
            if (seen.insert(key(item)).second) out.push_back(item);
        return out;
    }

    // For each child of the component's object, in order: the child's own C,
    // else the first Cs found the same way among its children.
    template <class C>
    static std::vector<C*> GetFirstComponents(const engine::Component& component) {
        std::vector<C*> out;
        CollectFirst<C>(component.GetTransform(), out);
        return out;
    }

    // With cycle detection an item reached again while its own dependencies
    // are being visited throws "Cyclic dependency found on item '<item>'";
    // without it the walk just goes on. Dependencies are asked once per item.
    template <class T, class Hash = std::hash<T>>
    static std::vector<T> TopologicalSort(
        const std::vector<T>& items, const std::function<std::vector<T>(const T&)>& dependencies,
        bool throwOnCycle, const std::function<std::string(const T&)>& describe) {
        std::vector<T> sorted;
        std::unordered_set<T, Hash> visited, done;
        std::function<void(const T&)> visit = [&](const T& item) {
            if (visited.count(item)) {
                if (!done.count(item) && throwOnCycle)
                    throw rt::Exception("Cyclic dependency found on item '" + describe(item) + "'");
                return;
            }
            visited.insert(item);
            for (const T& dependency : dependencies(item)) visit(dependency);
            done.insert(item);
            sorted.push_back(item);
        };
        for (const T& item : items) visit(item);
        return sorted;
    }

private:
    template <class T, class Pick>
    static void ShuffleWith(std::vector<T>& list, Pick pick) {
        size_t n = list.size();
        while (n > 1) {
            size_t k = pick(n);
            --n;
            std::swap(list[k], list[n]);
        }
    }

    template <class C>
    static void CollectFirst(const engine::Transform& parent, std::vector<C*>& out) {
        for (engine::Transform* child : parent.Children()) {
            if (C* c = child->GetObject().template GetComponent<C>())
                out.push_back(c);
            else
                CollectFirst<C>(*child, out);
        }
    }
};

}  // namespace Quorvane
