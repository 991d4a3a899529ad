#pragma once
// Depth-first topological sort: every item comes after its dependencies, and
// independent items keep their input order.

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "runtime/core/Exceptions.h"

namespace Quorvane {

struct ExtensionMethods {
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
};

}  // namespace Quorvane
