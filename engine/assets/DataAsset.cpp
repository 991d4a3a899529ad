/*
 * Loads data assets and templates from the data folder and keeps one object per file in a cache
 * for the rest of the process. Load normalizes the path, answers from the cache if it can, and
 * otherwise parses the text, lets Make create the object and caches it before its fields are read.
 * Reading fields may load further files, so Depth counts the nested loads and Pending lists what
 * they cached, to be dropped together if the outermost one fails. DataAsset must be registered
 * before a typed asset is loaded.
 */
#include "engine/assets/DataAsset.h"

#include "engine/assets/RegisterTypes.h"

#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "engine/assets/AssetText.h"
#include "engine/assets/ObjectData.h"
#include "engine/assets/ValueCodec.h"
#include "engine/platform/AppPlatform.h"
#include "engine/platform/Files.h"

namespace fs = std::filesystem;

namespace engine {
namespace {

// Assets live until the process ends; the map is never destroyed, so no
// asset outlives a type or codec it needs.
std::unordered_map<std::string, std::unique_ptr<DataAsset>>& Cache() {
    static auto* cache = new std::unordered_map<std::string, std::unique_ptr<DataAsset>>();
    return *cache;
}

// Assets read during the outermost Load; dropped together if it fails.
std::vector<std::string>& Pending() {
    static std::vector<std::string> pending;
    return pending;
}
int& Depth() {
    static int depth = 0;
    return depth;
}
// The open Referrers, outermost first.
std::vector<std::pair<std::string, int>>& Links() {
    static std::vector<std::pair<std::string, int>> links;
    return links;
}

std::unordered_map<std::type_index, DataAssetFieldAccess>& Accesses() {
    static std::unordered_map<std::type_index, DataAssetFieldAccess> map;
    return map;
}

}  // namespace

// Creates the object only. A template keeps its root node; a typed asset comes back with its
// fields unread, which Load fills in afterwards.
std::unique_ptr<DataAsset> Assets::Make(const std::string& key, const YAML::Node& doc) {
    ReadContext ctx(key);
    if (!doc.IsMap())
        ctx.Fail(doc, "expected a data asset (a mapping with 'type:') or 'template:'");
    if (const YAML::Node root = doc["template"]; root.IsDefined()) {
        if (doc.size() != 1) ctx.Fail(doc, "a template file holds only 'template:'");
        if (!root.IsMap()) ctx.Fail(root, "expected the template's root object (a mapping)");
        auto t = std::make_unique<Template>();
        t->root_ = root;
        return t;
    }
    const YAML::Node typeNode = doc["type"];
    if (!typeNode.IsDefined()) ctx.Fail(doc, "a data asset needs a 'type:'");
    if (!typeNode.IsScalar()) ctx.Fail(typeNode, "expected a type name");
    const std::string& typeName = typeNode.Scalar();
    auto& reg = rt::TypeRegistry::Instance();
    const rt::TypeInfo* base = reg.Of<DataAsset>();
    // A missing base is a mistake in start-up order, not in the file, so it is a logic_error and
    // not an AssetError.
    if (!base) throw std::logic_error("Engine.DataAsset is not registered (RegisterAssetTypes)");
    const rt::TypeInfo* info = reg.Find(typeName);
    if (!info) ctx.Fail(typeNode, "unknown type " + Echo(typeName));
    std::string error;
    auto made = reg.Create(typeName, *base, &error);
    // Yields null both when Create made nothing and when the object is not a DataAsset; the next
    // line picks the reason.
    auto* asset = dynamic_cast<DataAsset*>(made.get());
    if (!asset) ctx.Fail(typeNode, error.empty() ? Echo(typeName) + " is not a data asset" : error);
    // Ownership passes to the returned pointer; without the release, made would destroy the object
    // too.
    made.release();
    return std::unique_ptr<DataAsset>(asset);
}

// Returns the path relative to the data folder, or an empty string when it is refused or names the
// folder itself. Refusals are not remembered, but a resolved path is, so a link changed later
// still gives the old answer.
std::string Assets::Normalize(std::string_view path) {
    // Resolving a path touches the file system (links are followed), and
    // every template copy asks again: remember what each path resolved to.
    static std::mutex mutex;
    static std::unordered_map<std::string, std::string> resolved;
    const std::string root = AppPlatform::DataPath();
    std::string key = root;
    // The NUL keeps the two parts distinct: root "ab" with path "c" must not share a key with root
    // "a" and path "bc".
    key += '\0';
    key += path;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (auto it = resolved.find(key); it != resolved.end()) return it->second;
    }
    auto full = SafeJoin(root, path);
    if (!full) return {};
    fs::path rel = full->lexically_relative(root);
    if (rel.empty() || rel == ".") return {};
    std::string out = rel.generic_string();
    // The lock is not held while the path resolves, so another thread may have added the key by
    // now; emplace then leaves the existing entry.
    std::lock_guard<std::mutex> lock(mutex);
    resolved.emplace(std::move(key), out);
    return out;
}

namespace {
// Assets are cached by their full path, so another data folder (tests, tools)
// never sees this one's objects.
std::string CacheKey(const std::string& rel) {
    return (fs::path(AppPlatform::DataPath()) / rel).lexically_normal().string();
}
}  // namespace

// Looks in the cache only and never reads a file. It does not try ".yaml", so an asset loaded by
// its short name is found only by its full one.
DataAsset* Assets::Find(std::string_view path) {
    std::string rel = Normalize(path);
    if (rel.empty()) return nullptr;
    auto it = Cache().find(CacheKey(rel));
    return it == Cache().end() ? nullptr : it->second.get();
}

size_t Assets::LoadedCount() {
    return Cache().size();
}

// Either type may be unknown to the registry, so both names have a fallback.
void Assets::ThrowWrongType(const DataAsset& a, std::type_index expected) {
    const rt::TypeInfo* want = rt::TypeRegistry::Instance().Find(expected);
    const rt::TypeInfo* got = rt::TypeRegistry::Instance().TypeOf(a);
    throw AssetError(a.AssetPath(), 0, 0,
                     "has type " + (got ? got->fullName : std::string("(unregistered)")) +
                         ", not " + (want ? want->fullName : std::string(expected.name())));
}

// Each Referrer adds one link and its destructor takes off the last, so they must end in reverse
// order of creation, as scoped locals do.
Assets::Referrer::Referrer(const std::string& file, int line) {
    Links().emplace_back(file, line);
}
Assets::Referrer::~Referrer() {
    Links().pop_back();
}

std::string Assets::ChainText(const std::string& last) {
    const auto& links = Links();
    auto link = [](const std::pair<std::string, int>& l) {
        return l.second > 0 ? l.first + ":" + std::to_string(l.second) : l.first;
    };
    std::string out;
    const size_t n = links.size();
    for (size_t i = 0; i < n; ++i) {
        // A long chain shows its start and its end.
        if (n > 8 && i == 3) {
            out += "... (" + std::to_string(n - 7) + " more) -> ";
            // With 10 links, 0 to 2 are shown, then "(3 more)", then 6 to 9: seven in all, which
            // is why n - 7 are skipped.
            i = n - 4;
        }
        out += link(links[i]) + " -> ";
    }
    return out + last;
}

DataAsset& Assets::Load(std::string_view path) {
    std::string key = Normalize(path);
    if (key.empty()) throw AssetError(std::string(path), 0, 0, "the path leaves the data folder");
    auto& cache = Cache();
    // This also ends circular references. If A loads B and B refers to A, B gets the cached A,
    // whose fields are still being read, so OnLoaded must not count on the assets it refers to
    // being complete.
    if (auto it = cache.find(CacheKey(key)); it != cache.end()) return *it->second;
    // Comes after the cache lookup, so only files that still need reading count towards the limit.
    if (Depth() >= kMaxChain)
        throw AssetError(key, 0, 0,
                         "files refer to one another more than " + std::to_string(kMaxChain) +
                             " deep: " + ChainText(key));
    const fs::path root = AppPlatform::DataPath();
    std::string reason;
    auto text = ReadAssetText(root / key, reason);
    // A name without an extension gets a second try with ".yaml": "items/sword" becomes
    // "items/sword.yaml". Other failures, such as a folder of that name, are reported as they are.
    if (!text && IsNotFound(reason) && fs::path(key).extension().empty()) {
        std::string withExt = key + ".yaml";
        // Assets are cached under the name of the real file, so a short name misses the first
        // lookup and has to be looked up again here.
        if (auto it = cache.find(CacheKey(withExt)); it != cache.end()) return *it->second;
        std::string again;
        if ((text = ReadAssetText(root / withExt, again))) {
            key = withExt;
        } else if (!IsNotFound(again)) {
            // The file with the extension exists but cannot be read, so the error names that file
            // and its own reason.
            key = withExt;
            reason = again;
        }
    }
    if (!text)
        throw AssetError(key, 0, 0,
                         IsNotFound(reason) ? "file not found under " + root.string()
                                            : "cannot read the file: " + reason);
    // Taken only now because key may have gained its extension above.
    const std::string cacheKey = CacheKey(key);

    // Noted before Depth goes up, since the handlers below must know whether this call started the
    // batch.
    const bool outermost = Depth() == 0;
    ++Depth();
    try {
        YAML::Node doc = detail::ParseYaml(*text, key);
        std::unique_ptr<DataAsset> made = Make(key, doc);
        // The object lives on the heap, so this reference stays good after made moves into the
        // cache and when nested loads make the map grow.
        DataAsset& asset = *made;
        asset.path_ = key;
        asset.name_ = fs::path(key).stem().string();
        // Listed before its fields are read, so assets that refer to each
        // other resolve to the same objects.
        cache.emplace(cacheKey, std::move(made));
        Pending().push_back(cacheKey);
        if (auto* t = dynamic_cast<Template*>(&asset)) {
            detail::ValidateTemplate(*t);
        } else {
            ReadContext ctx(key);
            ctx.SetAllowsIds(false);
            const rt::TypeInfo* info = rt::TypeRegistry::Instance().TypeOf(asset);
            ReadFields(*info, &asset, doc, ctx, {"type"});
            ctx.Finish();
            // An AssetError passes through unchanged; other standard exceptions are wrapped so
            // that the message names the file.
            try {
                asset.OnLoaded();
            } catch (const AssetError&) {
                throw;
            } catch (const std::exception& e) {
                throw AssetError(key, 0, 0, std::string("refused: ") + e.what());
            }
        }
    } catch (const YAML::Exception& e) {
        --Depth();
        if (outermost) {
            // Drops the assets that did load as well, because they may point to one that failed.
            // An inner load leaves this to the outermost call.
            for (const auto& k : Pending()) cache.erase(k);
            Pending().clear();
        }
        ReadContext(key).Fail(e.mark, e.msg);
    } catch (...) {
        --Depth();
        if (outermost) {
            for (const auto& k : Pending()) cache.erase(k);
            Pending().clear();
        }
        throw;
    }
    // Once the outermost load succeeds its assets stay for good, so a later failure must not find
    // them in Pending.
    if (--Depth() == 0) Pending().clear();
    return *cache.at(cacheKey);
}

const DataAssetFieldAccess* FindDataAssetFieldAccess(const rt::ValueType& type) {
    // A type with any other customName gets null even if an access was added for its C++ type.
    if (type.customName != "Engine.DataAsset") return nullptr;
    auto it = Accesses().find(type.cpp);
    return it == Accesses().end() ? nullptr : &it->second;
}

void AddDataAssetFieldAccess(std::type_index fieldType, DataAssetFieldAccess access) {
    // A second call for the same field type replaces the first. Pointers handed out earlier stay
    // valid, because unordered_map does not move its elements when it grows.
    Accesses()[fieldType] = access;
}

// DataAsset goes first because Template names it as its base.
void RegisterDataAsset(rt::TypeRegistry& reg) {
    reg.Register<DataAsset>("Engine.DataAsset", "Engine").Abstract();
    // Made from "template:" files only, never by a "type:" tag.
    reg.Register<Template>("Engine.Template", "Engine").Base<DataAsset>().Factory(nullptr);
}

}  // namespace engine
