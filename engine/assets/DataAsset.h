#pragma once
// Data assets: objects of registered types read from YAML files under the
// data folder, loaded once, shared by everyone who names the same path and
// never freed while the program runs, so two references are the same asset
// exactly when the pointers are equal.
//
//   # data/assets/slow.yaml
//   type: Demo.SpinSettings
//   speed: 30
//
// Templates (prefab descriptions) are data assets too, so a field can name
// one by path.

#include <yaml-cpp/yaml.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/assets/AssetError.h"
#include "runtime/core/TypeRegistry.h"

namespace engine {

class DataAsset : public rt::Reflected {
public:
    // The path under the data folder it was loaded from ("" when made in code).
    const std::string& AssetPath() const { return path_; }
    // The file name without extension, as the engine names assets.
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // After the fields are read. May throw AssetError (or anything: reported
    // as an error of this file) to refuse the content.
    virtual void OnLoaded() {}

private:
    friend class Assets;
    std::string path_;
    std::string name_;
};

class Template;
namespace detail {
void ValidateTemplate(Template& t);
}

// What checking a template found, so a file that includes it reads this
// instead of walking the template again.
struct TemplateSummary {
    bool checked = false;
    bool checking = false;                       // being checked now: including it again is a cycle
    std::vector<const rt::TypeInfo*> rootTypes;  // component types of the root object
    int64_t objects = 0;                         // objects one copy makes
    int depth = 1;                               // templates nested, itself included
    const Template* deepest = nullptr;           // the included template nested deepest
    int deepestLine = 0;                         // the line that includes it
};

// A template: the description of one object tree, instantiated by
// engine::Instantiate. The file holds `template:` with the root object.
class Template final : public DataAsset {
public:
    // The root object's description (read-only).
    const YAML::Node& Root() const { return root_; }
    const TemplateSummary& Summary() const { return summary_; }

private:
    friend class Assets;
    friend void detail::ValidateTemplate(Template& t);
    YAML::Node root_;
    TemplateSummary summary_;
};

class Assets {
public:
    // The asset at `path` under the data folder, loading it (and what it
    // refers to) on first use. Throws AssetError for a missing or bad file.
    static DataAsset& Load(std::string_view path);
    // The same, refusing an asset that is not a T.
    template <class T>
    static T& Load(std::string_view path) {
        DataAsset& a = Load(path);
        if (auto* t = dynamic_cast<T*>(&a)) return *t;
        ThrowWrongType(a, typeid(T));
    }
    static Template& LoadTemplate(std::string_view path) { return Load<Template>(path); }
    // Null when not loaded yet.
    static DataAsset* Find(std::string_view path);
    static size_t LoadedCount();

    // The key a path is cached under: normalised, relative to the data folder;
    // empty when the path leaves the folder.
    static std::string Normalize(std::string_view path);

    [[noreturn]] static void ThrowWrongType(const DataAsset& a, std::type_index expected);

    // Files that load each other (an asset naming the next, a template
    // including the next) nest at most this deep.
    static constexpr int kMaxChain = 64;
    // Marks the line that asks for the next Load, so a chain that goes too
    // deep or round in a circle is told link by link.
    class Referrer {
    public:
        Referrer(const std::string& file, int line);
        ~Referrer();
        Referrer(const Referrer&) = delete;
        Referrer& operator=(const Referrer&) = delete;
    };
    // "a.yaml:3 -> b.yaml:2 -> ... -> last", from the open Referrers.
    static std::string ChainText(const std::string& last);

private:
    static std::unique_ptr<DataAsset> Make(const std::string& key, const YAML::Node& doc);
};

// How a data-asset pointer field (T*, T derived from DataAsset) is set
// through an untyped address.
struct DataAssetFieldAccess {
    std::type_index target = typeid(void);
    bool (*set)(void* field, DataAsset* asset) = nullptr;  // false: not a T
    DataAsset* (*get)(const void* field) = nullptr;
};
const DataAssetFieldAccess* FindDataAssetFieldAccess(const rt::ValueType& type);
void AddDataAssetFieldAccess(std::type_index fieldType, DataAssetFieldAccess access);

}  // namespace engine

namespace rt {
template <class T>
struct ValueTraits<T*,
                   std::enable_if_t<std::is_base_of_v<engine::DataAsset, std::remove_cv_t<T>>>> {
    static ValueType Describe() {
        using U = std::remove_cv_t<T>;
        ValueType v = CustomValueType<T*>("Engine.DataAsset");
        v.target = typeid(U);
        engine::DataAssetFieldAccess a;
        a.target = typeid(U);
        a.set = [](void* f, engine::DataAsset* asset) {
            U* t = asset ? dynamic_cast<U*>(asset) : nullptr;
            if (asset && !t) return false;
            *static_cast<T**>(f) = t;
            return true;
        };
        a.get = [](const void* f) -> engine::DataAsset* {
            return const_cast<U*>(*static_cast<T* const*>(f));
        };
        engine::AddDataAssetFieldAccess(typeid(T*), a);
        return v;
    }
};
}  // namespace rt
