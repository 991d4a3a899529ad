/*
 * Turns subtrees of a parsed configuration into typed node objects and keeps those in step when
 * the configuration is patched. A request goes from GetDeserializedPropertyTree to a live cached
 * node, to Deserialize, or to DefaultNode when there is no usable data. Update merges a patch into
 * the tree, then a Refresher writes the merged values into the live nodes in place, so holders
 * keep their pointers. Capture and Restore bracket a patch that may have to be taken back. The
 * caches hold nodes weakly and are used under mutex_.
 */
#include "sdk/core/Configuration/Config.h"

#include <charconv>
#include <exception>
#include <optional>
#include <typeinfo>
#include <vector>

#include "runtime/core/Exceptions.h"
#include "sdk/core/Configuration/ConfigNode.h"
#include "sdk/core/Serialization/Json/Json.h"
#include "sdk/core/Serialization/Json/JsonDeserializer.h"
#include "sdk/core/Serialization/Json/JsonProperty.h"
#include "sdk/core/Serialization/Json/JsonSerializer.h"
#include "sdk/core/Utility/ReflectionUtility.h"

namespace Quorvane {

using rt::ValueKind;
using Serialization::Json::JsonDeserializer;

namespace {

// Ignores ASCII case without asking the locale: "NULL" and "Null" match, " null" with a space does
// not.
bool IsNullText(std::string_view text) {
    if (text.size() != 4) return false;
    static constexpr char kNull[] = "null";
    for (size_t i = 0; i < 4; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != kNull[i]) return false;
    }
    return true;
}

// Kinds held by value: "null" is no value for them.
bool IsValueKind(ValueKind k) {
    switch (k) {
        case ValueKind::Bool:
        case ValueKind::Int32:
        case ValueKind::Int64:
        case ValueKind::UInt32:
        case ValueKind::UInt64:
        case ValueKind::Float:
        case ValueKind::Double:
        case ValueKind::Enum:
        case ValueKind::Struct:
        case ValueKind::Custom:
            return true;
        // String, OptString, Pointer, List and Map end here, so the text "null" empties such a
        // field.
        default:
            return false;
    }
}

// Gives a field the empty state of its kind. Kinds without one keep their value.
void ClearReference(void* addr, const rt::ValueType& vt) {
    switch (vt.kind) {
        case ValueKind::String:
            static_cast<std::string*>(addr)->clear();
            break;
        case ValueKind::OptString:
            static_cast<std::optional<std::string>*>(addr)->reset();
            break;
        case ValueKind::Pointer:
            vt.setPointer(addr, nullptr);
            break;
        case ValueKind::List:
            // vector<bool> packs its bits and has no addressable elements, so it is handled by its
            // own type and not through the generic calls.
            if (vt.cpp == typeid(std::vector<bool>))
                static_cast<std::vector<bool>*>(addr)->clear();
            else
                vt.resize(addr, 0);
            break;
        case ValueKind::Map:
            vt.clear(addr);
            break;
        default:
            break;
    }
}

// A scalar's bytes, kept so that a failed parse leaves the old value.
struct Saved {
    // One member is used per kind. The 32-bit integers and Float are widened, which loses nothing
    // on the way there and back.
    bool b = false;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
    std::string s;
    std::optional<std::string> os;
};
// False for kinds that are not plain scalars, such as Pointer, List, Map and Struct; nothing is
// copied then.
bool Save(const void* addr, const rt::ValueType& vt, Saved& out) {
    switch (vt.kind) {
        case ValueKind::Bool:
            out.b = *static_cast<const bool*>(addr);
            return true;
        case ValueKind::Int32:
            out.i = *static_cast<const int32_t*>(addr);
            return true;
        case ValueKind::Int64:
            out.i = *static_cast<const int64_t*>(addr);
            return true;
        case ValueKind::UInt32:
            out.u = *static_cast<const uint32_t*>(addr);
            return true;
        case ValueKind::UInt64:
            out.u = *static_cast<const uint64_t*>(addr);
            return true;
        case ValueKind::Float:
            out.d = *static_cast<const float*>(addr);
            return true;
        case ValueKind::Double:
            out.d = *static_cast<const double*>(addr);
            return true;
        case ValueKind::String:
            out.s = *static_cast<const std::string*>(addr);
            return true;
        case ValueKind::OptString:
            out.os = *static_cast<const std::optional<std::string>*>(addr);
            return true;
        case ValueKind::Enum:
            // The enum's storage type is not known here, so vt reads and writes it.
            out.i = vt.getEnum(addr);
            return true;
        default:
            return false;
    }
}
// Needs the same value type that Save was given, otherwise it reads a member that was not filled.
void Restore(void* addr, const rt::ValueType& vt, const Saved& in) {
    switch (vt.kind) {
        case ValueKind::Bool:
            *static_cast<bool*>(addr) = in.b;
            break;
        case ValueKind::Int32:
            *static_cast<int32_t*>(addr) = int32_t(in.i);
            break;
        case ValueKind::Int64:
            *static_cast<int64_t*>(addr) = in.i;
            break;
        case ValueKind::UInt32:
            *static_cast<uint32_t*>(addr) = uint32_t(in.u);
            break;
        case ValueKind::UInt64:
            *static_cast<uint64_t*>(addr) = in.u;
            break;
        case ValueKind::Float:
            *static_cast<float*>(addr) = float(in.d);
            break;
        case ValueKind::Double:
            *static_cast<double*>(addr) = in.d;
            break;
        case ValueKind::String:
            *static_cast<std::string*>(addr) = in.s;
            break;
        case ValueKind::OptString:
            *static_cast<std::optional<std::string>*>(addr) = in.os;
            break;
        case ValueKind::Enum:
            vt.setEnum(addr, in.i);
            break;
        default:
            break;
    }
}

// Takes the whole key or nothing: "12" gives 12, while "", "-1", "1a" and a number too large for
// size_t give no index.
std::optional<size_t> ParseIndex(std::string_view key) {
    size_t v = 0;
    auto [p, ec] = std::from_chars(key.data(), key.data() + key.size(), v);
    if (ec != std::errc() || p != key.data() + key.size() || key.empty()) return std::nullopt;
    return v;
}

// A field's own name wins over an alias, so an alias can't hide another field of that name.
const rt::FieldInfo* FieldNamed(const rt::TypeInfo& type, std::string_view key) {
    if (const rt::FieldInfo* f = type.FindField(key)) return f;
    for (const rt::FieldInfo* f : type.AllFields())
        if (!f->alias.empty() && f->alias == key) return f;
    return nullptr;
}

// Refreshes values in place from a tree, the way a patch reaches live nodes.
class Refresher {
public:
    // Object and Value calls both count. A level held by an existing pointer therefore uses two of
    // these, an inline struct one.
    static constexpr int MaxDepth = 256;

    void Object(rt::Reflected& obj, const PropertyTree& tree) {
        Deeper deeper(depth_);
        if (TooDeep()) return;
        // An object that declines updates keeps all its values, as does everything reached through
        // it, and it is not notified.
        if (auto* c = dynamic_cast<IExternalUpdateController*>(&obj);
            c && !c->WantsExternalUpdates())
            return;
        const rt::TypeInfo* type = rt::TypeRegistry::Instance().TypeOf(obj);
        if (!type) {
            Log::ErrorFormat("Can't update an object of unregistered type <{0}>.",
                             typeid(obj).name());
            return;
        }
        Fields(&obj, nullptr, *type, tree);
        // Comes after all fields are written, so the object sees its complete new state. Nested
        // objects are told before the one that holds them.
        if (auto* n = dynamic_cast<IExternalUpdateNotifier*>(&obj)) n->NotifyUpdatedExternally();
    }

    // obj for registered objects, self for a value held inline.
    void Fields(rt::Reflected* obj, void* self, const rt::TypeInfo& type, const PropertyTree& tree) {
        auto address = [&](const rt::FieldInfo& f) -> void* {
            // A field's address is relative to the class that declares it. The cast moves the
            // pointer to that base part, which can lie elsewhere in the object under multiple
            // inheritance.
            void* owner = obj ? (f.owner->cast ? f.owner->cast(obj) : obj) : self;
            return owner ? f.address(owner) : nullptr;
        };
        for (const auto& [key, leaf] : tree.Properties()) {
            // The type marker belongs to the serializer and would otherwise be reported as an
            // unknown field.
            if (key == Serialization::Json::JsonSerializer::EncodedTypeKey) continue;
            const rt::FieldInfo* f = FieldNamed(type, key);
            if (!f) {
                Log::ErrorFormat("Could not find field `{0}` for object of type <{1}>", key.view(),
                                 type.fullName);
                // An unknown key costs only itself; the remaining fields are still updated.
                continue;
            }
            if (void* addr = address(*f)) Leaf(addr, *f->value, *leaf, f->name);
        }
        for (const auto& [key, subtree] : tree.PropertyTrees()) {
            const rt::FieldInfo* f = FieldNamed(type, key);
            if (!f) {
                Log::ErrorFormat("Could not find field `{0}` for object of type <{1}>", key.view(),
                                 type.fullName);
                continue;
            }
            if (void* addr = address(*f)) Value(addr, *f->value, subtree, f->name);
        }
    }

    void Leaf(void* addr, const rt::ValueType& vt, const StringProperty& leaf,
              std::string_view name) {
        const std::string& text = leaf.Value();
        // For a value kind, "null" goes on to the parser like any other text.
        if (IsNullText(text) && !IsValueKind(vt.kind)) {
            ClearReference(addr, vt);
            return;
        }
        Saved saved;
        bool ok = false;
        // Kinds that Save can't copy are not parsed at all, so they stay unchanged and go to the
        // error below.
        if (Save(addr, vt, saved)) {
            ok = JsonDeserializer::TryParseValueType(vt, text, addr,
                                                     Serialization::Json::KindOf(leaf));
            if (!ok) Restore(addr, vt, saved);
        }
        if (!ok)
            Log::ErrorFormat("Can't parse and match type for field: {0} with value '{1}'", name,
                             text);
    }

    void Value(void* addr, const rt::ValueType& vt, const std::shared_ptr<PropertyTree>& tree,
               std::string_view name) {
        Deeper deeper(depth_);
        if (TooDeep()) return;
        switch (vt.kind) {
            case ValueKind::Pointer:
                // An existing object is refreshed in place, so others who hold it see the change.
                // Only a null pointer gets a newly built object.
                if (auto current = vt.getPointer(addr)) {
                    Object(*current, *tree);
                } else {
                    Read(addr, vt, tree);
                }
                return;
            case ValueKind::Struct:
                if (const rt::TypeInfo* t = vt.Target()) {
                    Fields(nullptr, addr, *t, *tree);
                    return;
                }
                // A struct whose type can't be found leaves the switch and is reported below.
                break;
            case ValueKind::List:
                List(addr, vt, *tree);
                return;
            case ValueKind::Map:
                Map(addr, vt, *tree);
                return;
            default:
                break;
        }
        Log::ErrorFormat("Can't parse and match type for field: {0} with value '{1}'", name,
                         "{...}");
    }

private:
    // Counts down in its destructor, so early returns and exceptions leave the depth balanced.
    struct Deeper {
        int& d;
        explicit Deeper(int& depth) : d(depth) { ++d; }
        ~Deeper() { --d; }
    };
    bool TooDeep() const {
        if (depth_ <= MaxDepth) return false;
        Log::Error("The update nests too deeply; the rest is skipped.");
        return true;
    }

    // Builds a value from the tree, for places that have nothing to refresh yet.
    static void Read(void* addr, const rt::ValueType& vt,
                     const std::shared_ptr<PropertyTree>& tree) {
        Serialization::Json::DeserializationArgs args;
        JsonDeserializer::DeserializeInto(addr, vt, tree, args);
    }

    // The tree's keys are element indexes, and the list grows but never shrinks. With two elements
    // and the single key "4" it grows to five; elements 0 and 1 keep their values.
    void List(void* addr, const rt::ValueType& vt, const PropertyTree& tree) {
        const rt::ValueType& element = *vt.element;
        const bool bits = vt.cpp == typeid(std::vector<bool>);
        size_t needed = 0;
        // The sizing loops below call ParseIndex directly, so a bad key is logged once, by the
        // loops that write.
        auto index = [&](std::string_view key) -> std::optional<size_t> {
            auto i = ParseIndex(key);
            if (!i) Log::ErrorFormat("Can't update list element '{0}': not an index.", key);
            return i;
        };
        // Leaves and subtrees are measured together, so one resize is enough for both.
        for (const auto& [key, leaf] : tree.Properties())
            if (auto i = ParseIndex(key)) needed = std::max(needed, *i + 1);
        for (const auto& [key, sub] : tree.PropertyTrees())
            if (auto i = ParseIndex(key)) needed = std::max(needed, *i + 1);
        if (bits) {
            auto& v = *static_cast<std::vector<bool>*>(addr);
            if (needed > v.size()) v.resize(needed);
        } else if (needed > vt.size(addr)) {
            vt.resize(addr, needed);
        }
        for (const auto& [key, leaf] : tree.Properties()) {
            auto i = index(key);
            if (!i) continue;
            std::string name = "array[" + key + "]";
            if (bits) {
                // A single bit has no address to parse into, so it is copied out, updated and
                // written back. After a failed parse the old value is what goes back.
                bool b = (*static_cast<std::vector<bool>*>(addr))[*i];
                Leaf(&b, element, *leaf, name);
                (*static_cast<std::vector<bool>*>(addr))[*i] = b;
            } else {
                Leaf(vt.at(addr, *i), element, *leaf, name);
            }
        }
        for (const auto& [key, sub] : tree.PropertyTrees()) {
            auto i = index(key);
            if (!i) continue;
            if (bits) {
                Log::ErrorFormat("Can't parse and match type for field: {0} with value '{1}'",
                                 "array[" + key + "]", "{...}");
                continue;
            }
            Value(vt.at(addr, *i), element, sub, key.str());
        }
    }

    // Merges by key: entries that the tree does not name stay as they are.
    void Map(void* addr, const rt::ValueType& vt, const PropertyTree& tree) {
        // The map is reached by position only, so each lookup scans the entries in turn.
        auto find = [&](std::string_view key) -> void* {
            for (size_t i = 0, n = vt.size(addr); i < n; ++i)
                if (vt.keyAt(addr, i) == key) return vt.at(addr, i);
            return nullptr;
        };
        for (const auto& [key, leaf] : tree.Properties()) {
            void* slot = find(key);
            // Leaf needs an address to write to, so a missing entry is added first.
            if (!slot) slot = vt.emplace(addr, key.str());
            Leaf(slot, *vt.element, *leaf, key.str());
        }
        for (const auto& [key, sub] : tree.PropertyTrees()) {
            if (void* slot = find(key)) {
                Value(slot, *vt.element, sub, key.str());
            } else {
                // A new entry has no earlier state to keep, so it is read whole.
                Read(vt.emplace(addr, key.str()), *vt.element, sub);
            }
        }
    }

    int depth_ = 0;
};

// A node made from stored values migrates those of an older version.
void Upgrade(rt::Reflected& node) {
    if (auto* versioned = dynamic_cast<IVersionedConfigNode*>(&node)) versioned->UpgradeVersion();
}

}  // namespace

// Fills only the tree. Nodes are made later, when they are asked for.
Config::Config(const PropertyTree& parsed) {
    SetProperties(parsed.Properties());
    SetPropertyTrees(parsed.PropertyTrees());
    HasSequentialLayout = parsed.HasSequentialLayout;
}

// The caller must hold mutex_. The key is a bare address that a new tree may reuse after the old
// one is freed, so an entry counts only while its own tree is alive.
std::shared_ptr<rt::Reflected> Config::LiveNode(const PropertyTree* subtree) {
    auto it = deserialisedObjectsReferences_.find(subtree);
    if (it == deserialisedObjectsReferences_.end()) return nullptr;
    if (it->second.tree.expired()) {
        deserialisedObjectsReferences_.erase(it);
        return nullptr;
    }
    // Still null when the tree has outlived its node; a request then deserializes the subtree
    // again.
    return it->second.node.lock();
}

std::shared_ptr<rt::Reflected> Config::DefaultNode(const rt::TypeInfo& type, std::string_view key) {
    // The type is part of the slot, so one key requested as two types gives two separate defaults.
    auto slot = std::make_pair(std::string(key), &type);
    if (auto it = defaultObjectsReferences_.find(slot); it != defaultObjectsReferences_.end())
        if (auto live = it->second.lock()) return live;
    Log::InfoFormat("Could not find property tree data under {0}. Defaulting values!", key);
    std::shared_ptr<rt::Reflected> created(
        Utility::ReflectionUtility::CreateInstance(&type).release());
    if (!created) {
        Log::ErrorFormat("Can't create a default config node of type {0} for key {1}.",
                         type.fullName, key);
        return nullptr;
    }
    // Held weakly: callers share one default while somebody keeps it, and after that the next
    // request makes a new one.
    defaultObjectsReferences_[slot] = created;
    return created;
}

// Needs mutex_ held. A deserializer exception or an empty result ends in DefaultNode, so the
// caller gets null only if even the default can't be created.
std::shared_ptr<rt::Reflected> Config::Deserialize(const rt::TypeInfo& type, std::string_view key,
                                                const std::shared_ptr<PropertyTree>& subtree) {
    std::shared_ptr<rt::Reflected> node;
    try {
        node = Serialization::Json::JsonDeserializer::DeserializeFromPropertyTree(&type, subtree);
    } catch (const rt::Exception& e) {
        Log::ErrorFormat("Json deserialization exception.\n{0}", e.ToString());
        return DefaultNode(type, key);
    }
    if (!node) return DefaultNode(type, key);
    // Migrated before it enters the cache, so later requests get the upgraded node directly.
    Upgrade(*node);
    // The handler is kept by the tree's own event. A strong pointer in it would make the tree hold
    // itself and never be freed.
    std::weak_ptr<PropertyTree> weakTree = subtree;
    // Unsubscribed with the entry, so it never outlives this document.
    auto changed = subtree->ObjectChanged().SubscribeScoped([this, weakTree] {
        if (auto tree = weakTree.lock()) OnObjectChanged(tree);
    });
    // Replaces an earlier entry for this subtree, whose subscription ends with it.
    deserialisedObjectsReferences_[subtree.get()] = NodeEntry{subtree, node, std::move(changed)};
    return node;
}

std::string Config::GetConfigNodeKey(const rt::TypeInfo& type) {
    // The key can be read only from an instance, so a temporary one is made and the text is copied
    // out before it goes. A null instance fails both casts and gives an empty key.
    std::unique_ptr<rt::Reflected> instance = Utility::ReflectionUtility::CreateInstance(&type);
    if (auto* node = dynamic_cast<ConfigNode*>(instance.get())) return std::string(node->Key());
    if (auto* node = dynamic_cast<JsonConfigNode*>(instance.get())) return node->Key();
    Log::ErrorFormat("Type {0} is not a config node; it has no config key.", type.fullName);
    return {};
}

std::shared_ptr<rt::Reflected> Config::GetDeserializedPropertyTree(const rt::TypeInfo& type,
                                                                std::string_view key) {
    std::lock_guard lock(mutex_);
    try {
        std::shared_ptr<PropertyTree> subtree = GetPropertyTree(key);
        if (!subtree) return DefaultNode(type, key);
        if (auto cached = LiveNode(subtree.get())) {
            const rt::TypeInfo* cachedType = rt::TypeRegistry::Instance().TypeOf(*cached);
            // A cached node also serves requests for a base of its type.
            if (cachedType && cachedType->IsAssignableTo(type)) return cached;
            Log::ErrorFormat(
                "Requested property tree as type '{0}' is incompatible with instance cache (type "
                "'{1}'). This error might be caused because an incorrect type or property tree key "
                "was selected for getting a deserialized property tree from Config.",
                type.fullName, cachedType ? std::string_view(cachedType->name) : "null");
        }
        // After a type mismatch, a node made here takes over the cache entry, and the earlier one
        // no longer follows updates.
        return Deserialize(type, key, subtree);
    } catch (const std::exception& e) {
        // Standard exceptions that Deserialize lets through, such as one thrown during an upgrade,
        // end here, and the caller gets the default.
        Log::ErrorFormat(
            "Error while deserializing config for key {0}:\n{1}\n{2}\n{3}. Defaulting values", key,
            typeid(e).name(), e.what(), "");
        return DefaultNode(type, key);
    }
}

void Config::Update(const PropertyTree& patch) {
    // The merge comes first, because nodes are refreshed from the merged subtree and not from the
    // patch alone.
    PropertyTree::Update(patch);
    std::vector<std::pair<std::shared_ptr<rt::Reflected>, std::shared_ptr<PropertyTree>>> live;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [key, subtree] : patch.PropertyTrees()) {
            const auto* own = PropertyTrees().Find(key);
            if (!own) continue;
            // The strong pointers to node and subtree keep both alive after the lock is released.
            if (auto node = LiveNode(own->get())) live.emplace_back(std::move(node), *own);
        }
    }
    // Runs without the lock, since the refresh calls into the nodes, and these may turn to this
    // config for other nodes.
    for (auto& [node, subtree] : live) {
        UpdateObject(*node, *subtree);
        // A patch can bring in values of an older version, so the node is migrated again.
        Upgrade(*node);
    }
}

void Config::UpdateObject(rt::Reflected& target, const PropertyTree& tree) {
    // A new Refresher for each call starts its depth count at zero.
    Refresher().Object(target, tree);
}

void Config::ClearWeakReferences() {
    std::lock_guard lock(mutex_);
    // Nodes stay valid for their holders but stop following the tree, because their subscriptions
    // go too. The next request deserializes anew. Default nodes are not affected.
    deserialisedObjectsReferences_.clear();
}

void Config::OnObjectChanged(const std::shared_ptr<PropertyTree>& subtree) {
    if (!subtree) return;
    std::shared_ptr<rt::Reflected> node;
    {
        // The lock covers only the lookup; the watchers below run without it.
        std::lock_guard lock(mutex_);
        node = LiveNode(subtree.get());
    }
    if (!node) return;
    // A node that implements both interfaces gets both calls, the container's first.
    if (auto* w = dynamic_cast<IContainerUpdateWatcher*>(node.get())) w->OwnerContainerUpdated();
    if (auto* w = dynamic_cast<IPropertyTreeUpdateWatcher*>(node.get()))
        w->OwnerPropertyTreeUpdated();
}

namespace {
// The subtree a merge walks into for a key, found without the lookup's warning.
PropertyTree::TreePtr MergeTarget(const PropertyTree& tree, std::string_view path) {
    // A key that exists as a whole wins, even with slashes in it. Otherwise "a/b/c" is looked up
    // as "a" and then as "b/c" below that.
    if (auto* own = tree.PropertyTrees().Find(path)) return *own;
    size_t slash = path.find('/');
    if (slash == std::string_view::npos) return nullptr;
    auto* head = tree.PropertyTrees().Find(path.substr(0, slash));
    return head ? MergeTarget(**head, path.substr(slash + 1)) : nullptr;
}

// Mirrors PropertyTree::Update: the tables of every tree it will change and
// the values of the leaves it will set.
void CaptureTree(PropertyTree& tree, std::shared_ptr<PropertyTree> keep, const PropertyTree& patch,
                 Config::Snapshot& s, int depth) {
    if (depth > PropertyTree::MaxDepth) return;
    // Copied before descending, so parents stand ahead of their children in the list. The owning
    // pointer is null for the root, so the snapshot must not outlive this config.
    s.tables.push_back({&tree, std::move(keep), tree.Properties(), tree.PropertyTrees()});
    for (const auto& [key, subtree] : patch.PropertyTrees())
        if (auto target = MergeTarget(tree, key))
            CaptureTree(*target, target, *subtree, s, depth + 1);
    for (const auto& [key, property] : patch.Properties()) {
        if (tree.PropertyTrees().Contains(key)) continue;
        // The copied table refers to the same leaf object that the merge will change, so the old
        // text has to be saved separately.
        if (auto leaf = tree.GetProperty(key)) s.leaves.emplace_back(leaf, leaf->Value());
    }
}
}  // namespace

// Call it before Update and with the same patch, as only what that patch touches is recorded.
Config::Snapshot Config::Capture(const PropertyTree& patch) {
    Snapshot s;
    CaptureTree(*this, nullptr, patch, s, 0);
    std::lock_guard lock(mutex_);
    for (const auto& [key, subtree] : patch.PropertyTrees()) {
        const auto* own = PropertyTrees().Find(key);
        if (!own) continue;
        // The fields are taken from the node itself, because its values can differ from the
        // tree's, for instance after an upgrade.
        if (auto node = LiveNode(own->get()))
            s.nodes.emplace_back(node, Serialization::Json::Json::SerializeToPropertyTree(*node));
    }
    return s;
}

void Config::Restore(Snapshot& s) {
    // Puts the old text back into the leaf objects that the saved tables refer to.
    for (auto it = s.leaves.rbegin(); it != s.leaves.rend(); ++it) it->first->Update(it->second);
    // Goes in reverse of the capture, so deeper trees get their tables back before the trees that
    // hold them.
    for (auto it = s.tables.rbegin(); it != s.tables.rend(); ++it) {
        it->tree->SetProperties(std::move(it->properties));
        it->tree->SetPropertyTrees(std::move(it->trees));
    }
    // Each node gets its fields back and is told, so whoever copied its
    // values reads them again.
    for (auto& [node, fields] : s.nodes) {
        // Each node has its own handler, so one that fails does not keep the rest from being
        // restored.
        try {
            UpdateObject(*node, *fields);
        } catch (...) {
            Log::ErrorFormat("A config node could not be restored after a failed patch:\n{0}",
                             rt::DescribeException(std::current_exception()));
        }
    }
    // The tables were moved out above, so a snapshot serves once. Emptying it also lets go of the
    // trees and nodes it kept alive.
    s = Snapshot{};
}

}  // namespace Quorvane
