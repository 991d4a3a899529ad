#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "sdk/core/SmartProperty.h"

namespace Quorvane::Serialization::Json {

enum class JsonObjectType : int32_t {
    String = 0,
    Object = 1,
    Number = 2,
    Boolean = 3,
    Array = 4,
    Null = 5,
};

// A leaf of a parsed document: its text and the JSON kind it had.
class JsonProperty : public StringProperty {
public:
    // No value, kind String, written bare.
    JsonProperty() = default;
    explicit JsonProperty(std::string value)
        : JsonProperty(std::move(value), JsonObjectType::String) {}
    JsonProperty(std::string value, JsonObjectType type)
        : StringProperty(std::move(value)),
          ObjectType(type),
          EnquoteValue(type == JsonObjectType::String) {}

    // The text made in place, as documents are read.
    template <class S>
    JsonProperty(std::in_place_t, S&& text, JsonObjectType type)
        : StringProperty(std::in_place, std::forward<S>(text)),
          ObjectType(type),
          EnquoteValue(type == JsonObjectType::String) {}

    // Text that outlives the leaf (kept by its document): a short one is
    // stored at once, a longer one only when first asked for, so reading a
    // document makes no string it does not need.
    struct Kept {};
    static constexpr size_t kInlineText = 15;  // fits a string's own buffer
    JsonProperty(Kept, std::string_view text, JsonObjectType type)
        : StringProperty(std::in_place, text.size() <= kInlineText ? text : std::string_view()),
          ObjectType(type),
          EnquoteValue(type == JsonObjectType::String) {
        if (text.size() > kInlineText) {
            kept_ = text;
            pending_.store(true, std::memory_order_relaxed);
        }
    }

    // The text without making it a string.
    std::string_view Text() const {
        if (pending_.load(std::memory_order_acquire)) return kept_;
        return Value();
    }

    JsonObjectType ObjectType = JsonObjectType::String;
    bool EnquoteValue = false;

protected:
    void Realize() override { storedValue_.assign(kept_); }

private:
    std::string_view kept_;
};

// The leaf as a JsonProperty, or null for a plain string property. Documents
// hold tens of thousands of leaves, so the exact types are told apart first.
inline const JsonProperty* AsJsonProperty(const StringProperty& p) {
    const std::type_info& t = typeid(p);
    if (t == typeid(JsonProperty)) return static_cast<const JsonProperty*>(&p);
    if (t == typeid(StringProperty)) return nullptr;
    return dynamic_cast<const JsonProperty*>(&p);
}

// The kind of any leaf: a plain string property counts as a quoted string.
inline JsonObjectType KindOf(const StringProperty& p) {
    auto* j = AsJsonProperty(p);
    return j ? j->ObjectType : JsonObjectType::String;
}

}  // namespace Quorvane::Serialization::Json
