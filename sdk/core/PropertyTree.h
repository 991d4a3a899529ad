#pragma once
// The in-memory form of a JSON document: string-valued leaves and named
// subtrees, addressed by "/"-separated paths. Subtrees and leaves are shared
// by reference, so a merged-in subtree becomes part of the receiving tree.

#include <memory>
#include <string>
#include <string_view>

#include "runtime/core/Reflected.h"
#include "sdk/core/LazyEvent.h"
#include "sdk/core/NodeRef.h"
#include "sdk/core/OrderedTable.h"
#include "sdk/core/SmartProperty.h"

namespace Quorvane {

class PropertyTree : public rt::Reflected {
public:
    using PropertyPtr = std::shared_ptr<StringProperty>;
    using TreePtr = std::shared_ptr<PropertyTree>;
    using PropertyTable = OrderedTable<NodeRef<StringProperty>>;
    using TreeTable = OrderedTable<NodeRef<PropertyTree>>;

    static constexpr std::string_view ConfigTreeSeparatorChar = "/";
    // Merges and cycle checks stop below this many levels.
    static constexpr int MaxDepth = 256;

    PropertyTree() = default;
    // A tree made by a document arena, for the reader.
    explicit PropertyTree(detail::DocumentArena* arena) : arena_(arena) {}
    PropertyTree(const PropertyTree&) = delete;
    PropertyTree& operator=(const PropertyTree&) = delete;
    ~PropertyTree() override = default;

    const PropertyTable& Properties() const { return properties_; }
    const TreeTable& PropertyTrees() const { return propertyTrees_; }
    // Replace a table without notification.
    void SetProperties(PropertyTable table) {
        properties_ = std::move(table);
        HoldWithin(properties_);
    }
    void SetPropertyTrees(TreeTable table) {
        propertyTrees_ = std::move(table);
        HoldWithin(propertyTrees_);
    }

    // The tree is a JSON array; its keys are the element indexes.
    bool HasSequentialLayout = false;

    // Raised after a change of this tree (not while Update runs).
    rt::Event<>& ObjectChanged() { return objectChanged_.Get(); }

    // Path lookups: the whole path as a literal key first, then segment by
    // segment through subtrees.
    bool ContainsKey(std::string_view path) const;
    bool ContainsPropertyKey(std::string_view path) const;
    bool ContainsPropertyTreeKey(std::string_view path) const;
    TreePtr GetPropertyTree(std::string_view path) const;
    PropertyPtr GetProperty(std::string_view path) const;
    // The property at path, created with the default value (and any missing
    // subtrees on the way) when absent.
    PropertyPtr GetProperty(std::string_view path, const std::string& defaultValue);

    // These act on this tree's own tables with the key as given.
    PropertyPtr AddProperty(const std::string& key, std::string value);
    PropertyPtr AddProperty(const std::string& key, PropertyPtr property);
    PropertyPtr AddOrUpdateProperty(const std::string& key, std::string value);
    bool RemoveProperty(std::string_view key);
    bool AddPropertyTree(const std::string& key, TreePtr tree);
    bool RemovePropertyTree(std::string_view key);

    // Merges other into this tree in place (see the .cpp for the rules).
    virtual void Update(const PropertyTree& other);
    virtual void OnObjectChanged();

protected:
    bool EventsDisabled() const { return disableEvents_; }

private:
    // Members of this tree's own document are held without a count, or the
    // document would keep itself alive.
    template <class Table>
    void HoldWithin(Table& table) {
        if (arena_) table.ForEachValue([&](auto& ref) { ref.HoldWithin(arena_); });
    }

    bool Reaches(const PropertyTree* target, int depth) const;
    void UpdateAt(const PropertyTree& other, int depth);

    PropertyTable properties_;
    TreeTable propertyTrees_;
    LazyEvent<> objectChanged_;
    detail::DocumentArena* arena_ = nullptr;  // the document that made this tree, if any
    bool disableEvents_ = false;
};

}  // namespace Quorvane
