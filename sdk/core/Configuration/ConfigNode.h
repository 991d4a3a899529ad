#pragma once
// Configuration nodes: typed records with a constant key, filled from the
// subtree under that key and refreshed in place when the document changes.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/Event.h"
#include "runtime/core/Reflected.h"
#include "sdk/core/PropertyTree.h"
#include "sdk/core/Serialization/Json/JsonInterfaces.h"

namespace Quorvane {

// An object that may refuse refreshes of its content from outside.
class IExternalUpdateController {
public:
    virtual ~IExternalUpdateController() = default;
    virtual bool WantsExternalUpdates() const = 0;
};

// An object told after its content was refreshed from outside.
class IExternalUpdateNotifier {
public:
    virtual ~IExternalUpdateNotifier() = default;
    virtual void NotifyUpdatedExternally() = 0;
    virtual rt::Event<>& UpdatedExternally() = 0;
};

// Optional callbacks of a node object when its subtree changes.
class IPropertyTreeUpdateWatcher {
public:
    virtual ~IPropertyTreeUpdateWatcher() = default;
    virtual void OwnerPropertyTreeUpdated() = 0;
};
class IContainerUpdateWatcher {
public:
    virtual ~IContainerUpdateWatcher() = default;
    virtual void OwnerContainerUpdated() = 0;
};

// A node that migrates values stored by an older version; true when it did.
class IVersionedConfigNode {
public:
    virtual ~IVersionedConfigNode() = default;
    virtual bool UpgradeVersion() = 0;
};

struct GoogleSheetsCache {
    std::string url;
    std::vector<std::string> sheetsNames;
    std::vector<std::string> sheetsGuids;
    std::string preferredSheet;

    // The identifier at the position of preferredSheet among the names, or "".
    std::string PreferredSheetGuid() const;
};

class ConfigNode : public rt::Reflected,
                   public IExternalUpdateController,
                   public IExternalUpdateNotifier {
public:
    bool useThisConfig = true;
    bool isUpToDateWithConfig = true;
    GoogleSheetsCache googleSheetsCache;

    virtual std::string_view Key() const = 0;
    virtual bool SupportsCache() const { return true; }
    virtual bool SupportsGoogleSheets() const { return false; }
    virtual void OnWillSerialize() {}
    virtual void OnDeserialization() {}
    virtual bool IsValid() const { return true; }
    // True when it changed something.
    virtual bool Validate() { return false; }
    virtual void OnOwnerContainerUpdated() {}
    virtual void OnContentExternallyUpdated() {}
    bool WantsExternalUpdates() const override { return true; }

    // OnContentExternallyUpdated, then the event.
    void NotifyUpdatedExternally() override;
    rt::Event<>& UpdatedExternally() override { return updatedExternally_; }

private:
    rt::Event<> updatedExternally_;
};

// A plain record node whose key is its type's name with its module
// ("Full.Name, Module").
class JsonConfigNode : public rt::Reflected,
                       public IExternalUpdateController,
                       public IExternalUpdateNotifier {
public:
    std::string Key() const;
    static std::string GetConfigKey(std::string key) { return key; }
    bool WantsExternalUpdates() const override { return true; }
    virtual void OnContentExternallyUpdated() {}
    void NotifyUpdatedExternally() override;
    rt::Event<>& UpdatedExternally() override { return updatedExternally_; }

private:
    rt::Event<> updatedExternally_;
};

// An empty base of extensions of nodes.
class ConfigNodeExtension : public rt::Reflected {};

// A node that carries free-form data as a property tree, kept serialised as
// JSON text and parsed on first use.
class SerializedConfigNode : public ConfigNode, public IGenericDataProvider {
public:
    std::string serializedGenericData;

    std::shared_ptr<PropertyTree> GenericData() const override;
    // The subtree at a "/"-separated path, or null when a name on the way is missing.
    std::shared_ptr<PropertyTree> GetGenericData(std::string_view path) const override;
    std::shared_ptr<PropertyTree> GetOrCreateGenericData(std::string_view path) override;
    void MarkDirty() override;
    // Writes the tree back to the text when it was marked dirty.
    void UpdateIfDirty() override;
    bool IsDirty() const { return dirty_; }

private:
    mutable std::shared_ptr<PropertyTree> genericData_;
    bool dirty_ = false;
};

}  // namespace Quorvane
