/*
 * Converts between objects, property trees and JSON text by chaining the serializer, parser and
 * deserializer. Reading goes from text to a PropertyTree and from there to the object; writing
 * produces compact text that Finish may lay out. No state is kept between calls.
 */
#include "sdk/core/Serialization/Json/Json.h"

#include "sdk/core/Log.h"
#include "sdk/core/Serialization/Json/JsonUtility.h"
#include "sdk/core/Serialization/Json/Utf8.h"

namespace Quorvane::Serialization::Json {

// Pretty printing is a second pass over finished compact text, so the writers need no layout
// option.
std::string Json::Finish(std::string compact, bool pretty) {
    return pretty ? JsonUtility::PrettyPrintJson(compact) : compact;
}

std::string Json::SerializeToString(const rt::Reflected& object, bool pretty) {
    return Finish(JsonSerializer::Serialize(object), pretty);
}

std::shared_ptr<PropertyTree> Json::SerializeToPropertyTree(const rt::Reflected& object) {
    return GetPropertyTreeFromJson(JsonSerializer::Serialize(object));
}

// Skips the blank check of ParseDocument, so blank text goes straight to the parser.
std::shared_ptr<PropertyTree> Json::GetPropertyTreeFromJson(std::string_view text) {
    return JsonParser::ParseJsonToPropertyTree(text, 0);
}

std::string Json::GetJsonFromPropertyTree(const PropertyTree& tree, bool pretty) {
    return Finish(JsonParser::GetJsonFromPropertyTree(tree), pretty);
}

void Json::GetContainerFromJson(std::string_view) {
    throw rt::NotSupportedException();
}

std::shared_ptr<PropertyTree> Json::ParseDocument(std::string_view text) {
    bool blank = true;
    // Stops at the first character that is not white space. A decode length of 0 also clears
    // blank, which ends the loop although i does not advance and leaves bad bytes to the parser.
    // Empty text never enters the loop and stays blank.
    for (size_t i = 0; i < text.size() && blank;) {
        char32_t cp;
        size_t len = Utf8::Decode(text.data() + i, text.data() + text.size(), &cp);
        blank = len && Utf8::IsWhiteSpace(cp);
        i += len;
    }
    if (blank) {
        Log::Error("Can't deserialize as object");
        return nullptr;
    }
    return JsonParser::ParseJsonToPropertyTree(text, 0);
}

std::shared_ptr<rt::Reflected> Json::DeserializeFromString(const rt::TypeInfo* type,
                                                           std::string_view text) {
    auto tree = ParseDocument(text);
    if (!tree) return nullptr;
    return DeserializeFromPropertyTree(type, tree);
}

std::shared_ptr<rt::Reflected> Json::DeserializeFromPropertyTree(
    const rt::TypeInfo* type, const std::shared_ptr<PropertyTree>& tree) {
    // Fresh arguments for each call, so nothing carries over between reads.
    DeserializationArgs args;
    return JsonDeserializer::DeserializeFromPropertyTree(type, tree, args);
}

std::any Json::DeserializeUntyped(std::string_view text) {
    auto tree = ParseDocument(text);
    if (!tree) return {};
    return JsonDeserializer::DeserializeUntyped(*tree);
}

std::string Json::Escape(std::string_view text) {
    std::string out;
    JsonUtility::AppendEscaped(out, text);
    return out;
}

// a"b becomes "a"b", so text that may hold quotes or control characters has to go through Escape
// first.
std::string Json::Enquote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
}

JsonPayload JsonPayload::CreatePostFromObject(const rt::Reflected& object) {
    JsonPayload p;
    p.Payload = JsonSerializer::Serialize(object);
    // A byte copy taken once; later changes to Payload do not reach BinaryData.
    p.BinaryData.assign(p.Payload.begin(), p.Payload.end());
    return p;
}

}  // namespace Quorvane::Serialization::Json
