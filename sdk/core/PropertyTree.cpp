/*
 * Resolves slash-separated paths through nested trees, adds and removes entries, and merges one
 * tree into another. A tree keeps its properties and its subtrees in two tables, and the add
 * methods check both so that a key does not land in each. Lookups try the whole remaining path as
 * a key before they split it at the first slash and step into a subtree. Edits raise the tree's
 * change event unless disableEvents_ is set, which Update uses to hold events back until its merge
 * is done.
 */
#include "sdk/core/PropertyTree.h"

#include <vector>

#include "runtime/core/Exceptions.h"
#include "sdk/core/Exceptions.h"
#include "sdk/core/Log.h"

namespace Quorvane {

namespace {
struct Split {
    std::string_view head, rest;
    bool ok;
};
// "a/b/c" gives "a" and "b/c"; "a" gives ok false with the whole path as head. Both parts are
// views into the caller's string and must not outlive it.
Split SplitFirst(std::string_view path) {
    size_t p = path.find('/');
    if (p == std::string_view::npos) return {path, {}, false};
    return {path.substr(0, p), path.substr(p + 1), true};
}

std::string DuplicatePropertyMessage(const std::string& key) {
    return "A property with the same key '" + key +
           "' already exists in the property tree. Consider using AddOrUpdateProperty method "
           "if you want different behaviour.";
}

// Merges nest as deep as the trees do; this bounds them against a tree that
// was made to contain itself through the raw table setters.
thread_local int updateDepth = 0;
}  // namespace

bool PropertyTree::ContainsKey(std::string_view path) const {
    return ContainsPropertyKey(path) || ContainsPropertyTreeKey(path);
}

// For "a/b/c" this looks for that whole key, then for "b/c" in subtree "a", then for "c" in its
// subtree "b". A subtree whose own key contains a slash is not found as a step on the way. Paths
// needing more than MaxDepth steps down count as absent.
bool PropertyTree::ContainsPropertyKey(std::string_view path) const {
    const PropertyTree* t = this;
    for (int depth = 0; depth <= MaxDepth; ++depth) {
        if (t->properties_.Contains(path)) return true;
        auto s = SplitFirst(path);
        if (!s.ok) return false;
        const auto* sub = t->propertyTrees_.Find(s.head);
        if (!sub) return false;
        t = sub->get();
        path = s.rest;
    }
    return false;
}

bool PropertyTree::ContainsPropertyTreeKey(std::string_view path) const {
    const PropertyTree* t = this;
    for (int depth = 0; depth <= MaxDepth; ++depth) {
        // Both a direct hit and a step down need a subtree here, so an empty table settles the
        // answer without a search.
        if (t->propertyTrees_.empty()) return false;
        if (t->propertyTrees_.Contains(path)) return true;
        auto s = SplitFirst(path);
        if (!s.ok) return false;
        const auto* sub = t->propertyTrees_.Find(s.head);
        if (!sub) return false;
        t = sub->get();
        path = s.rest;
    }
    return false;
}

PropertyTree::TreePtr PropertyTree::GetPropertyTree(std::string_view path) const {
    const PropertyTree* t = this;
    for (int depth = 0; depth <= MaxDepth; ++depth) {
        // Converting the table's NodeRef to a shared pointer takes a real count, so the result
        // stays valid after this tree is gone.
        if (const auto* hit = t->propertyTrees_.Find(path)) return *hit;
        auto s = SplitFirst(path);
        if (!s.ok) return nullptr;
        const auto* sub = t->propertyTrees_.Find(s.head);
        if (!sub) {
            // A missing last key returns null silently; only a missing step on the way is logged.
            // The path has been shortened by then: if "a" exists without "b", asking for "a/b/c"
            // reports "b/c".
            Log::WarningFormat("Requested path {0} cannot be resolved in property tree ", path);
            return nullptr;
        }
        t = sub->get();
        path = s.rest;
    }
    return nullptr;
}

PropertyTree::PropertyPtr PropertyTree::GetProperty(std::string_view path) const {
    const PropertyTree* t = this;
    for (int depth = 0; depth <= MaxDepth; ++depth) {
        if (const auto* hit = t->properties_.Find(path)) return *hit;
        auto s = SplitFirst(path);
        if (!s.ok) return nullptr;
        const auto* sub = t->propertyTrees_.Find(s.head);
        if (!sub) return nullptr;
        t = sub->get();
        path = s.rest;
    }
    return nullptr;
}

// Unlike the const overload, this fills in what is missing: "a/b" on an empty tree adds subtree
// "a" and then property "b" inside it. An existing property is returned as it is and the default
// is ignored.
PropertyTree::PropertyPtr PropertyTree::GetProperty(std::string_view path,
                                                    const std::string& defaultValue) {
    PropertyTree* t = this;
    for (int depth = 0; depth <= MaxDepth; ++depth) {
        if (const auto* hit = t->properties_.Find(path)) return *hit;
        auto s = SplitFirst(path);
        if (!s.ok) return t->AddProperty(std::string(path), defaultValue);
        TreePtr sub;
        if (const auto* found = t->propertyTrees_.Find(s.head)) {
            sub = *found;
        } else {
            sub = std::make_shared<PropertyTree>();
            // Refused when, for example, a property already has this key. Once added, the table
            // keeps the subtree alive, so t stays valid after sub goes out of scope.
            if (!t->AddPropertyTree(std::string(s.head), sub)) return nullptr;
        }
        t = sub.get();
        path = s.rest;
    }
    return nullptr;
}

PropertyTree::PropertyPtr PropertyTree::AddProperty(const std::string& key, std::string value) {
    return AddProperty(key, std::make_shared<StringProperty>(std::move(value)));
}

PropertyTree::PropertyPtr PropertyTree::AddProperty(const std::string& key, PropertyPtr property) {
    if (!property) {
        Exceptions::Throw(rt::ArgumentNullException("property"));
        return nullptr;
    }
    // The key is stored whole, slashes included, but the subtree check resolves it as a path.
    // "a/b" is therefore refused when subtree "a" holds a subtree "b".
    if (ContainsPropertyTreeKey(key) || properties_.Contains(key)) {
        Exceptions::Throw(rt::ArgumentException(DuplicatePropertyMessage(key)));
        return nullptr;
    }
    NodeRef<StringProperty> ref(property);
    // Drops the count when the property comes from this tree's own arena; a counted reference from
    // inside the arena would keep the arena alive forever. Append does not look for duplicates and
    // relies on the check above.
    ref.HoldWithin(arena_);
    properties_.Append(std::string(key), std::move(ref));
    if (!disableEvents_) OnObjectChanged();
    return property;
}

PropertyTree::PropertyPtr PropertyTree::AddOrUpdateProperty(const std::string& key,
                                                            std::string value) {
    // The lookup follows paths, so "a/b" can update a property inside subtree "a", yet the event
    // is raised on this tree. When nothing is found, AddProperty stores the key here unsplit.
    if (PropertyPtr existing = GetProperty(key)) {
        existing->SetValue(std::move(value));
        if (!disableEvents_) OnObjectChanged();
        return existing;
    }
    return AddProperty(key, std::move(value));
}

bool PropertyTree::RemoveProperty(std::string_view key) {
    if (!properties_.Erase(key)) return false;
    if (!disableEvents_) OnObjectChanged();
    return true;
}

// Searches depth first. Passing MaxDepth also answers true, which ends the walk on a cyclic tree
// and makes AddPropertyTree refuse one that is too deep.
bool PropertyTree::Reaches(const PropertyTree* target, int depth) const {
    if (this == target || depth > MaxDepth) return true;
    for (const auto& [key, sub] : propertyTrees_)
        if (sub->Reaches(target, depth + 1)) return true;
    return false;
}

bool PropertyTree::AddPropertyTree(const std::string& key, TreePtr tree) {
    if (!tree) {
        Exceptions::Throw(rt::ArgumentNullException("tree"));
        return false;
    }
    if (ContainsPropertyKey(key) || propertyTrees_.Contains(key)) {
        Exceptions::Throw(rt::ArgumentException("A property tree with the same key '" + key +
                                                "' already exists in the property tree."));
        return false;
    }
    // Adopting a tree that holds this one would make the document endless.
    if (tree->Reaches(this, 0)) {
        Exceptions::Throw(
            rt::ArgumentException("A property tree cannot contain itself; key '" + key + "'."));
        return false;
    }
    NodeRef<PropertyTree> ref(std::move(tree));
    ref.HoldWithin(arena_);
    propertyTrees_.Append(std::string(key), std::move(ref));
    if (!disableEvents_) OnObjectChanged();
    return true;
}

bool PropertyTree::RemovePropertyTree(std::string_view key) {
    if (!propertyTrees_.Erase(key)) return false;
    if (!disableEvents_) OnObjectChanged();
    return true;
}

void PropertyTree::OnObjectChanged() {
    objectChanged_.Raise();
}

// Merges subtrees first, then properties. A subtree present on both sides is merged by recursion
// and raises its own events before this tree does.
void PropertyTree::Update(const PropertyTree& other) {
    struct DepthGuard {
        DepthGuard() { ++updateDepth; }
        ~DepthGuard() { --updateDepth; }
    } depthGuard;
    // The guard has already counted this call, so the outermost merge runs at depth 1.
    if (updateDepth > MaxDepth) {
        Log::Error("Property tree merge nests too deeply; the rest is skipped.");
        return;
    }

    std::vector<std::pair<PropertyPtr, std::string>> changed;
    {
        // Events stay off for the merge even when a step throws.
        struct EventsOff {
            bool& flag;
            explicit EventsOff(bool& f) : flag(f) { flag = true; }
            ~EventsOff() { flag = false; }
        } off(disableEvents_);

        // Copies: a merge may adopt from a tree that shares these tables.
        const TreeTable otherTrees = other.propertyTrees_;
        const PropertyTable otherProperties = other.properties_;
        for (const auto& [key, subtree] : otherTrees) {
            if (TreePtr existing = GetPropertyTree(key)) {
                existing->Update(*subtree);
            } else {
                // A property with this key would make AddPropertyTree refuse, so the incoming
                // subtree replaces it. The subtree is adopted, not cloned: both trees then share
                // the same node.
                properties_.Erase(key);
                AddPropertyTree(key.str(), subtree);
            }
        }
        for (const auto& [key, property] : otherProperties) {
            if (propertyTrees_.Contains(key)) {
                // Only the text "null" may replace a subtree. The subtree has to be erased first,
                // because AddProperty refuses a key that one still uses.
                if (property->Value() == "null") {
                    propertyTrees_.Erase(key);
                    AddProperty(key.str(), property);
                } else {
                    Log::Warning(
                        "The change from PropertyTree to Property is not supported for values "
                        "other than 'null'!");
                }
            } else if (PropertyPtr existing = GetProperty(key)) {
                // Taken before Update overwrites the value, since the event sent later needs the
                // old one.
                std::string previous = existing->Value();
                if (existing->Update(property->Value()))
                    changed.emplace_back(existing, std::move(previous));
            } else {
                AddProperty(key.str(), property);
            }
        }
    }
    // Sent after the merge, so listeners see the finished tree and their own edits raise events
    // again. The list holds counted pointers, so a listener may remove a property while the loop
    // runs.
    for (const auto& [property, previous] : changed) property->SendUpdateEvent(previous);
    // Raised once for the whole merge, even when no value changed.
    OnObjectChanged();
}

}  // namespace Quorvane
