/*
 * Turns the settings held by inspector markers into usable values: a selector's type settings
 * become a list of full type names, a colour text becomes four float channels, and a handler type
 * is kept only if it implements the handler interface. Input the setters cannot use leaves the
 * colour as it was, or stores a null handler.
 */
#include "sdk/core/EditorAttributes.h"

#include <charconv>

#include "sdk/core/Log.h"
#include "sdk/core/Utility/ReflectionUtility.h"

namespace Quorvane {

std::vector<std::string> TypeSelectorAttribute::Elements() const {
    std::vector<const rt::TypeInfo*> types;
    // With no base type the whole type list is offered, and the exclusion and IncludeBaseType have
    // no effect.
    if (AllTypes || !BaseType) {
        types = Utility::ReflectionUtility::GetAllTypes();
    } else {
        std::vector<const rt::TypeInfo*> excluded;
        if (ExcludeDerivingFrom) excluded.push_back(ExcludeDerivingFrom);
        types = Utility::ReflectionUtility::GetInheritingTypes(*BaseType, false, false, {},
                                                               excluded, IncludeBaseType);
    }
    std::vector<std::string> names;
    for (const rt::TypeInfo* t : types) names.push_back(t->fullName);
    return names;
}

void ColoredHeaderAttribute::SetHexColor(std::string_view text) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    const size_t n = text.size();
    if (n != 3 && n != 4 && n != 6 && n != 8) return;
    const size_t width = n <= 4 ? 1 : 2;
    float channels[4] = {1, 1, 1, 1};
    for (size_t c = 0; c * width < n; ++c) {
        unsigned v = 0;
        auto part = text.substr(c * width, width);
        auto r = std::from_chars(part.data(), part.data() + width, v, 16);
        // from_chars stops at the first character that is no hex digit, so "1G" parses as 1; the
        // end pointer check rejects it. Color is untouched until every channel has parsed.
        if (r.ec != std::errc() || r.ptr != part.data() + width) return;
        // Multiplying by 17 doubles a single digit: "8" gives 8 * 17 = 136, the same as "88".
        channels[c] = width == 1 ? float(v * 17) / 255.0f : float(v) / 255.0f;
    }
    Color = {channels[0], channels[1], channels[2], channels[3]};
}

void ListDrawerConfigurationAttribute::SetModificationHandlerType(const rt::TypeInfo* type) {
    const rt::TypeInfo* handler = rt::TypeRegistry::Instance().Of<IListModificationHandler>();
    // Null passes through and clears the handler without an error.
    if (type && (!handler || !type->IsAssignableTo(*handler))) {
        Log::ErrorFormat("Type {0} does not implement IListModificationHandler.", type->fullName);
        type = nullptr;
    }
    modificationHandlerType_ = type;
}

}  // namespace Quorvane
