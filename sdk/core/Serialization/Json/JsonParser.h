#pragma once
// Text to property tree with a hand-written scanner that keeps every value as
// text and records its JSON kind. Malformed text raises
// InvalidJsonFormatException; so do nesting deeper than MaxDepth, duplicate
// keys (unless asked to keep the later one), invalid UTF-8, a closing bracket
// that nothing opened and text that ends before the document does.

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

    // A key given twice in one object: an error, or (for documents of our
    // own, such as the configuration) logged with the later value kept.
    enum class DuplicateKeys { Refuse, LogAndKeepLast };
    static std::shared_ptr<PropertyTree> ParseJsonToPropertyTree(std::string_view text,
                                                                 DuplicateKeys duplicates);

    // The tree as compact JSON text.
    static std::string GetJsonFromPropertyTree(const PropertyTree& tree);
    static void AppendJsonFromPropertyTree(std::string& out, const PropertyTree& tree);

private:
    static std::shared_ptr<PropertyTree> Parse(std::string_view text, size_t start, size_t* end,
                                               DuplicateKeys duplicates);
};

}  // namespace Quorvane::Serialization::Json
