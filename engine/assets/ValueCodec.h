#pragma once
// Reading and writing field values of registered types as YAML, through the
// type registry's value descriptions. Built in: scalars, strings, enums (by
// name or number), lists, maps, structs, shared_ptr objects with a `type:`
// tag, glm vectors and quaternions, Color, Ref<T> to objects and components
// of the same file (by local id) and data assets (by path). Other layers add
// their own value types with RegisterValueCodec.

#include <yaml-cpp/yaml.h>

#include <functional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/assets/AssetError.h"
#include "runtime/core/TypeRegistry.h"

namespace engine {

class Object;
class Component;
class DataAsset;
struct RefFieldAccess;

// A target outside the tree being copied; written by index so the copy keeps
// pointing at the same live thing. Never valid in a file.
struct ExternalTarget {
    Object* object = nullptr;
    Component* component = nullptr;
    const DataAsset* asset = nullptr;
};

// What one file (or one copy) is read against: its name for errors, its local
// ids, and references waiting for the whole file to exist.
class ReadContext {
public:
    explicit ReadContext(std::string file);

    const std::string& File() const { return file_; }
    [[noreturn]] void Fail(const YAML::Node& at, const std::string& reason) const;
    [[noreturn]] void Fail(const YAML::Mark& at, const std::string& reason) const;

    // Local ids share one space per file. `type` is the component's registered
    // type (null for an object). With validateOnly nothing is built and the
    // pointers may be null.
    void DefineObject(const std::string& id, const YAML::Node& at, Object* object);
    void DefineComponent(const std::string& id, const YAML::Node& at, Component* component,
                         const rt::TypeInfo* type);
    // Components of an object defined by id, in order, for references to an
    // object that a component-typed field should take the first match of.
    void AddObjectComponent(const std::string& objectId, Component* component,
                            const rt::TypeInfo* type);

    // Called once the whole file is built; a throw is reported as this file's.
    void Defer(std::function<void()> step) { deferred_.push_back(std::move(step)); }
    // Runs every deferred step (reference resolution) in reading order.
    void Finish();

    // Resolves `id` for a Ref field (access) at `at`; fails with a clear
    // reason when it is missing or of the wrong kind.
    void ResolveRef(void* field, const RefFieldAccess& access, const std::string& id,
                    const YAML::Node& at);
    // Checks that `id` names something a field of `targetType` may hold
    // (object when targetType is null); for validation without building.
    void CheckRef(const std::type_index& targetType, bool targetIsObject, const std::string& id,
                  const YAML::Node& at);

    bool ValidateOnly() const { return validateOnly_; }
    void SetValidateOnly(bool v) { validateOnly_ = v; }
    bool AllowsIds() const { return allowIds_; }
    void SetAllowsIds(bool v) { allowIds_ = v; }
    const std::vector<ExternalTarget>* Externals() const { return externals_; }

    // Where the local id of a scalar node is; "" for a null node.
    static std::string IdOf(const YAML::Node& node);

    // Bounds nesting (a YAML alias can even make a value contain itself).
    class Nest {
    public:
        Nest(ReadContext& ctx, const YAML::Node& at);
        ~Nest();
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;

    private:
        ReadContext& ctx_;
    };
    static constexpr int kMaxDepth = 200;
    // The same over all the files being read at once.
    static constexpr int kMaxTotalDepth = 1000;
    // Bounds the work one file can ask for (aliases can multiply a small file).
    static constexpr int64_t kMaxValues = 1'000'000;
    // Objects one build may make, templates included.
    static constexpr int64_t kMaxObjects = 50'000;

private:
    struct Entry {
        Object* object = nullptr;
        Component* component = nullptr;
        const rt::TypeInfo* type = nullptr;                                  // component type
        std::vector<std::pair<Component*, const rt::TypeInfo*>> components;  // of an object
        bool isObject = false;
    };
    std::string file_;
    std::unordered_map<std::string, Entry> ids_;
    std::vector<std::function<void()>> deferred_;
    const std::vector<ExternalTarget>* externals_ = nullptr;
    bool validateOnly_ = false;
    bool allowIds_ = true;
    int depth_ = 0;
    int64_t values_ = 0;
};

// What a writer knows: the local ids of the tree being written, and the
// targets outside it.
class WriteContext {
public:
    void Assign(const void* target, std::string id) { ids_[target] = std::move(id); }
    // The local id of an object or component of the tree, or "".
    std::string IdOf(const void* target) const;
    // The index of an outside target in Externals(), adding it once.
    size_t External(const ExternalTarget& t);
    const std::vector<ExternalTarget>& Externals() const { return externals_; }

private:
    std::unordered_map<const void*, std::string> ids_;
    std::vector<ExternalTarget> externals_;
};

struct ValueCodec {
    std::function<void(const YAML::Node& node, void* value, ReadContext& ctx)> read;
    std::function<YAML::Node(const void* value, WriteContext& ctx)> write;
};

// Registers the codec for one C++ value type (kind Custom), replacing an
// earlier one.
void RegisterValueCodec(std::type_index type, ValueCodec codec);
template <class T>
void RegisterValueCodec(std::function<void(const YAML::Node&, T&, ReadContext&)> read,
                        std::function<YAML::Node(const T&, WriteContext&)> write) {
    ValueCodec c;
    c.read = [read](const YAML::Node& n, void* v, ReadContext& ctx) {
        read(n, *static_cast<T*>(v), ctx);
    };
    c.write = [write](const void* v, WriteContext& ctx) {
        return write(*static_cast<const T*>(v), ctx);
    };
    RegisterValueCodec(std::type_index(typeid(T)), std::move(c));
}

// A codec for every value type carrying one custom name (e.g. all
// PersistentEvent<Args...>), used when no codec for the exact type exists.
struct ValueCodecFamily {
    std::function<void(const rt::ValueType& type, const YAML::Node& node, void* value,
                       ReadContext& ctx)>
        read;
    std::function<YAML::Node(const rt::ValueType& type, const void* value, WriteContext& ctx)>
        write;
};
void RegisterValueCodecFamily(const std::string& customName, ValueCodecFamily codec);

// Reads `node` into the value at `value`, of type `type`. `what` names the
// value for messages (e.g. "field 'speed'").
void ReadValue(const rt::ValueType& type, void* value, const YAML::Node& node, ReadContext& ctx);
YAML::Node WriteValue(const rt::ValueType& type, const void* value, WriteContext& ctx);

// Fields of a registered object or struct, from a mapping. Keys in `reserved`
// are skipped (the caller reads them); a reserved field name is read from the
// `fields:` mapping instead.
void ReadFields(const rt::TypeInfo& type, rt::Reflected* object, const YAML::Node& map,
                ReadContext& ctx, const std::vector<std::string_view>& reserved);
void ReadStructFields(const rt::TypeInfo& type, void* value, const YAML::Node& map,
                      ReadContext& ctx);
// Writes the serialised fields into `map`; reserved names go under `fields:`.
void WriteFields(const rt::TypeInfo& type, const rt::Reflected* object, YAML::Node& map,
                 WriteContext& ctx, const std::vector<std::string_view>& reserved);

// Whether a codec was registered for exactly this value type.
bool HasValueCodec(const rt::ValueType& type);

// Whether a field takes part in scene and asset data.
bool IsSerialized(const rt::FieldInfo& field);

// Invariant number parsing of YAML scalars, for codecs of other layers.
bool ParseFloat(std::string_view text, double& out);
bool ParseInt(std::string_view text, int64_t& out);
bool ParseUInt(std::string_view text, uint64_t& out);
std::string FormatFloat(double v, bool single);
// Reads a sequence or x/y/z/w mapping of `n` floats.
void ReadFloats(const YAML::Node& node, float* out, int n, const char* names, ReadContext& ctx);
YAML::Node WriteFloats(const float* in, int n);

// Installs the built-in codecs (glm, Color, data assets); idempotent.
void RegisterBuiltinCodecs();

}  // namespace engine
