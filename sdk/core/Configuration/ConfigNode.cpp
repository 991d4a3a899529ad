/*
 * Tells nodes about outside changes, derives the key of plain record nodes and keeps a node's
 * free-form data in two forms, JSON text and a property tree. The tree is parsed from the text
 * once, on first use, and is the working copy from then on. Edits to it reach the text only
 * through MarkDirty followed by UpdateIfDirty.
 */
#include "sdk/core/Configuration/ConfigNode.h"

#include "runtime/core/Exceptions.h"
#include "runtime/core/TypeRegistry.h"
#include "sdk/core/Log.h"
#include "sdk/core/Serialization/Json/JsonParser.h"
#include "sdk/core/Utility/ReflectionUtility.h"

namespace Quorvane {

std::string GoogleSheetsCache::PreferredSheetGuid() const {
    // Names and identifiers are matched by position and the lists may differ in length: with names
    // A and B, one identifier and B preferred, the result is "". Of duplicate names the first
    // counts.
    for (size_t i = 0; i < sheetsNames.size(); ++i)
        if (sheetsNames[i] == preferredSheet) return i < sheetsGuids.size() ? sheetsGuids[i] : "";
    return "";
}

void ConfigNode::NotifyUpdatedExternally() {
    // The hook runs before the event, so subscribers see the node after its own adjustments.
    OnContentExternallyUpdated();
    updatedExternally_.Raise();
}

std::string JsonConfigNode::Key() const {
    const rt::TypeInfo* t = rt::TypeRegistry::Instance().TypeOf(*this);
    if (!t) return typeid(*this).name();
    return Utility::ReflectionUtility::StripAssemblyFullyQualifiedTypeName(
        Utility::ReflectionUtility::AssemblyQualifiedName(*t));
}

void JsonConfigNode::NotifyUpdatedExternally() {
    OnContentExternallyUpdated();
    updatedExternally_.Raise();
}

std::shared_ptr<PropertyTree> SerializedConfigNode::GenericData() const {
    if (genericData_) return genericData_;
    try {
        genericData_ =
            Serialization::Json::JsonParser::ParseJsonToPropertyTree(serializedGenericData);
    } catch (const rt::Exception& e) {
        Log::ErrorFormat("Could not read the generic data of config node {0}:\n{1}", Key(),
                         e.Message());
        // The empty tree is cached like a parsed one, so a bad text is reported once per node.
        genericData_ = std::make_shared<PropertyTree>();
    }
    return genericData_;
}

std::shared_ptr<PropertyTree> SerializedConfigNode::GetGenericData(std::string_view path) const {
    std::shared_ptr<PropertyTree> tree = GenericData();
    while (tree && !path.empty()) {
        size_t slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        const auto* sub = tree->PropertyTrees().Find(name);
        tree = sub ? sub->Shared() : nullptr;
        // For "a/b" the first pass looks up "a" and leaves "b"; the second finds no slash and
        // empties the path, which ends the loop.
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return tree;
}

// Creating subtrees does not set the dirty flag; a caller that wants them in the text must call
// MarkDirty.
std::shared_ptr<PropertyTree> SerializedConfigNode::GetOrCreateGenericData(std::string_view path) {
    std::shared_ptr<PropertyTree> tree = GenericData();
    while (tree && !path.empty()) {
        size_t slash = path.find('/');
        std::string name(path.substr(0, slash));
        const auto* sub = tree->PropertyTrees().Find(name);
        std::shared_ptr<PropertyTree> next = sub ? sub->Shared() : nullptr;
        if (!next) {
            next = std::make_shared<PropertyTree>();
            if (!tree->AddPropertyTree(name, next)) return nullptr;  // a leaf holds the name
        }
        tree = std::move(next);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return tree;
}

void SerializedConfigNode::MarkDirty() {
    dirty_ = true;
    isUpToDateWithConfig = false;
}

void SerializedConfigNode::UpdateIfDirty() {
    if (!dirty_) return;
    serializedGenericData =
        Serialization::Json::JsonParser::GetJsonFromPropertyTree(*GenericData());
    dirty_ = false;
}

}  // namespace Quorvane
