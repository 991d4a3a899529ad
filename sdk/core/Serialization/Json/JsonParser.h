#pragma once
// Text to property tree with a hand-written scanner that keeps every value as
// text and records its JSON kind. Malformed text raises
// InvalidJsonFormatException; so do nesting deeper than MaxDepth, duplicate
// keys, invalid UTF-8 and text that ends before the document does.

#include <memory>
#include <string>
#include <string_view>

#include "runtime/core/Exceptions.h"
#include "sdk/core/PropertyTree.h"

namespace Quorvane::Serialization::Json {

using InvalidJsonFormatException = rt::InvalidJsonFormatException;

struct JsonParser {
    static constexpr int MaxDepth = 256;

    // Reads one object or array body from `start`; *end receives the position
    // of its closing bracket. Empty or blank text gives an empty tree.
    static std::shared_ptr<PropertyTree> ParseJsonToPropertyTree(std::string_view text,
                                                                 size_t start = 0,
                                                                 size_t* end = nullptr);

    // The tree as compact JSON text.
    static std::string GetJsonFromPropertyTree(const PropertyTree& tree);
    static void AppendJsonFromPropertyTree(std::string& out, const PropertyTree& tree);
};

}  // namespace Quorvane::Serialization::Json
