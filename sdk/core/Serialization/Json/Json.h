#pragma once
// The one entry point through which the system writes and reads JSON.

#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "runtime/core/Exceptions.h"
#include "sdk/core/PropertyTree.h"
#include "sdk/core/Serialization/Json/JsonDeserializer.h"
#include "sdk/core/Serialization/Json/JsonParser.h"
#include "sdk/core/Serialization/Json/JsonSerializer.h"

namespace Quorvane::Serialization::Json {

class Json {
public:
    static std::string SerializeToString(const rt::Reflected& object, bool pretty = false);
    template <class T>
    requires(!std::is_base_of_v<rt::Reflected, T>) static std::string
        SerializeToString(const T& value, bool pretty = false) {
        return Finish(JsonSerializer::Serialize(value), pretty);
    }
    // The compact text parsed back into a tree.
    static std::shared_ptr<PropertyTree> SerializeToPropertyTree(const rt::Reflected& object);
    template <class T>
    requires(!std::is_base_of_v<rt::Reflected, T>) static std::shared_ptr<
        PropertyTree> SerializeToPropertyTree(const T& value) {
        return GetPropertyTreeFromJson(JsonSerializer::Serialize(value));
    }

    static std::shared_ptr<PropertyTree> GetPropertyTreeFromJson(std::string_view text);
    static std::string GetJsonFromPropertyTree(const PropertyTree& tree, bool pretty = false);
    // Containers are gone; always a not-supported error.
    [[noreturn]] static void GetContainerFromJson(std::string_view text);

    // Parse errors (InvalidJsonFormatException) pass through. Blank text is
    // no document: "Can't deserialize as object" is logged and null returned.
    static std::shared_ptr<rt::Reflected> DeserializeFromString(const rt::TypeInfo* type,
                                                                std::string_view text);
    // T an rt::Reflected: the object, or null; a result that is no T is an
    // invalid-cast error. Any other described T (struct, list, map): a new
    // value filled from the text, or null.
    template <class T>
    static std::shared_ptr<T> DeserializeFromString(std::string_view text) {
        auto tree = ParseDocument(text);
        if (!tree) return nullptr;
        return DeserializeFromPropertyTree<T>(tree);
    }
    static std::shared_ptr<rt::Reflected> DeserializeFromPropertyTree(
        const rt::TypeInfo* type, const std::shared_ptr<PropertyTree>& tree);
    template <class T>
    static std::shared_ptr<T> DeserializeFromPropertyTree(
        const std::shared_ptr<PropertyTree>& tree) {
        if constexpr (std::is_base_of_v<rt::Reflected, T>) {
            auto obj = DeserializeFromPropertyTree(rt::TypeRegistry::Instance().Of<T>(), tree);
            if (!obj) return nullptr;
            auto typed = std::dynamic_pointer_cast<T>(obj);
            if (!typed) throw rt::InvalidCastException();
            return typed;
        } else {
            auto value = std::make_shared<T>();
            DeserializationArgs args;
            JsonDeserializer::DeserializeInto(value.get(), rt::ValueTypeOf<T>(), tree, args);
            return value;
        }
    }
    // The read as the root object type (see JsonDeserializer::DeserializeUntyped).
    static std::any DeserializeUntyped(std::string_view text);

    // The writer's escapes; see JsonUtility::AppendEscaped.
    static std::string Escape(std::string_view text);
    // One quotation mark before and after, nothing escaped.
    static std::string Enquote(std::string_view text);

private:
    static std::string Finish(std::string compact, bool pretty);
    // Null (after logging) for blank text.
    static std::shared_ptr<PropertyTree> ParseDocument(std::string_view text);
};

// A request body holding a value's JSON in UTF-8.
class JsonHttpContent {
public:
    explicit JsonHttpContent(const rt::Reflected& object)
        : body_(Json::SerializeToString(object)) {}
    template <class T>
    requires(!std::is_base_of_v<rt::Reflected, T>) explicit JsonHttpContent(const T& value)
        : body_(Json::SerializeToString(value)) {}

    const std::string& Body() const { return body_; }
    static constexpr std::string_view MediaType() { return "application/json"; }
    static constexpr std::string_view CharSet() { return "utf-8"; }
    // The header value the platform's string body sends.
    static constexpr std::string_view ContentType() { return "application/json; charset=utf-8"; }

private:
    std::string body_;
};

// The same for the SDK's own web-request abstraction.
struct JsonPayload {
    std::string Payload;
    std::vector<uint8_t> BinaryData;

    std::string_view ContentType() const { return "application/json"; }
    std::string_view DefaultMethod() const { return "POST"; }
    bool AttachToUri() const { return false; }
    static JsonPayload CreatePostFromObject(const rt::Reflected& object);
};

}  // namespace Quorvane::Serialization::Json
