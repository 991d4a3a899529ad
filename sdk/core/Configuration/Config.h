#pragma once
// The configuration document: a property tree whose top-level subtrees are
// read as typed configuration nodes. A node stays the same object while its
// subtree lives and someone holds it; Update refreshes live nodes in place.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/core/TypeRegistry.h"
#include "sdk/core/Log.h"
#include "sdk/core/PropertyTree.h"

namespace Quorvane {

class Config : public PropertyTree {
public:
    Config() = default;
    // Takes over the parsed tree's tables and layout.
    explicit Config(const PropertyTree& parsed);

    // The node for a key (a top-level key or a "/"-separated path): the cached
    // object while it lives, else one read from the subtree, else a default
    // object when the key is missing. Never null for a registered creatable T.
    template <class T>
    std::shared_ptr<T> GetDeserializedPropertyTree(std::string_view key) {
        const rt::TypeInfo* type = rt::TypeRegistry::Instance().Of<T>();
        if (!type) {
            Log::ErrorFormat("Config node type for key {0} is not registered.", key);
            return nullptr;
        }
        return std::dynamic_pointer_cast<T>(GetDeserializedPropertyTree(*type, key));
    }
    std::shared_ptr<rt::Reflected> GetDeserializedPropertyTree(const rt::TypeInfo& type,
                                                            std::string_view key);

    // The key a node class is stored under: its constant key, or for a plain
    // record node its type name with its module ("Full.Name, Module").
    template <class T>
    static std::string GetConfigNodeKey() {
        if constexpr (requires { T::ConfigKey; }) {
            return std::string(T::ConfigKey);
        } else {
            const rt::TypeInfo* type = rt::TypeRegistry::Instance().Of<T>();
            return type ? GetConfigNodeKey(*type) : std::string();
        }
    }
    static std::string GetConfigNodeKey(const rt::TypeInfo& type);
    // The node of a class under its own key.
    template <class T>
    std::shared_ptr<T> GetConfigNode() {
        return GetDeserializedPropertyTree<T>(GetConfigNodeKey<T>());
    }

    // Merges a patch and refreshes the live nodes of the top-level subtrees it
    // touches, in place.
    void Update(const PropertyTree& patch) override;
    // What an Update with this patch would change: the tables and leaf values
    // it touches and the fields of the live nodes it refreshes.
    struct Snapshot {
        struct Tables {
            PropertyTree* tree;
            std::shared_ptr<PropertyTree> keep;  // null for the document itself
            PropertyTable properties;
            TreeTable trees;
        };
        std::vector<Tables> tables;
        std::vector<std::pair<PropertyPtr, std::string>> leaves;
        std::vector<std::pair<std::shared_ptr<rt::Reflected>, std::shared_ptr<PropertyTree>>> nodes;
    };
    Snapshot Capture(const PropertyTree& patch);
    // Puts back what the snapshot holds, without events (the nodes are told).
    void Restore(Snapshot& snapshot);

    // Forgets the nodes read from subtrees (not the default ones).
    void ClearWeakReferences();
    // Tells a subtree's live node that the subtree changed; a subtree that
    // gave a node calls it on each of its changes.
    void OnObjectChanged(const std::shared_ptr<PropertyTree>& subtree);
    using PropertyTree::OnObjectChanged;

    // Refreshes an object's fields from a tree (see Config.cpp for the rules).
    static void UpdateObject(rt::Reflected& target, const PropertyTree& tree);

private:
    struct NodeEntry {
        std::weak_ptr<PropertyTree> tree;
        std::weak_ptr<rt::Reflected> node;
        rt::ScopedSubscription changed;  // the subtree's ObjectChanged
    };
    std::shared_ptr<rt::Reflected> LiveNode(const PropertyTree* subtree);
    std::shared_ptr<rt::Reflected> DefaultNode(const rt::TypeInfo& type, std::string_view key);
    std::shared_ptr<rt::Reflected> Deserialize(const rt::TypeInfo& type, std::string_view key,
                                            const std::shared_ptr<PropertyTree>& subtree);

    std::recursive_mutex mutex_;
    std::unordered_map<const PropertyTree*, NodeEntry> deserialisedObjectsReferences_;
    // By key and type, so a second type asking for the same missing key gets
    // an object of its own type.
    std::map<std::pair<std::string, const rt::TypeInfo*>, std::weak_ptr<rt::Reflected>>
        defaultObjectsReferences_;
};

}  // namespace Quorvane
