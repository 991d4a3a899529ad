#pragma once
// Markers for the editor's inspector on fields of data assets and
// configuration nodes. At run time they only hold what they were given;
// nothing in the program reads them.

#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/TypeRegistry.h"

namespace Quorvane {

struct SelectorAttribute {
    bool DisplayLabel = true;
    bool AllowEmpty = false;
    bool AllowManualInput = false;
    bool AllowSearch = false;
    bool SearchCaseSensitive = false;
    std::string EmptyLabel = "<Empty>";
    std::string UndefinedItemsWarning = "No items found";
    std::vector<std::string> InsertedElements;  // offered before the elements
    virtual ~SelectorAttribute() = default;
    virtual std::vector<std::string> Elements() const { return {}; }
};

// Offers the full names of the types deriving from BaseType.
struct TypeSelectorAttribute : SelectorAttribute {
    explicit TypeSelectorAttribute(const rt::TypeInfo* baseType = nullptr) : BaseType(baseType) {}
    const rt::TypeInfo* BaseType;
    bool IncludeBaseType = false;
    const rt::TypeInfo* ExcludeDerivingFrom = nullptr;
    bool AllTypes = false;
    std::vector<std::string> Elements() const override;
};

struct SceneSelectorAttribute : SelectorAttribute {
    enum class SelectionMode { Name = 0, Path = 1, Guid = 2 };
    SelectionMode Mode = SelectionMode::Name;
};

struct SelectFromContentAttribute {
    enum class SelectionMode { Content = 0, Index = 1 };
    SelectionMode Mode = SelectionMode::Content;
    std::string FieldName;
};

struct AssetPathAttribute {
    const rt::TypeInfo* ObjectType = nullptr;
    bool ConsumeDragAndDropEvent = true;
    bool IncludeExtension = true;
    std::vector<std::string> StripFromPath;
    std::vector<std::string> SearchedDirectories;
    bool AllowEmpty = false;
    bool AllowSearch = true;
};
struct DirectoryPathAttribute : AssetPathAttribute {};
struct ResourceObjectPathAttribute : AssetPathAttribute {};
struct TemplatePathAttribute : AssetPathAttribute {};
struct StreamingAssetsPathAttribute : AssetPathAttribute {};

struct ColoredHeaderAttribute {
    struct RGBA {
        float r = 1, g = 1, b = 1, a = 1;
    };
    RGBA Color;
    std::string Label;
    // From an HTML colour text ("#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA"; the
    // "#" may be left out). Text that is no colour leaves the colour as it was.
    void SetHexColor(std::string_view text);
};

struct HighlightIfNullOrEmptyAttribute {
    bool HighlightIfCorrect = false;
};

// What a list drawer calls when its list changes.
class IListModificationHandler {
public:
    virtual ~IListModificationHandler() = default;
};

struct ListDrawerConfigurationAttribute {
    enum class ListButtons { Swap = 0, Remove = 1, Both = 2, None = 3 };
    bool IncludeElementsCount = true;
    bool IncludeSearchBar = true;
    int ItemsPerPage = 5;
    bool DrawAddButton = true;
    ListButtons FunctionalButtons = ListButtons::Both;
    bool EnableFoldout = true;

    const rt::TypeInfo* ModificationHandlerType() const { return modificationHandlerType_; }
    // A type that does not implement IListModificationHandler is logged as an
    // error and dropped.
    void SetModificationHandlerType(const rt::TypeInfo* type);

private:
    const rt::TypeInfo* modificationHandlerType_ = nullptr;
};

struct DateTimeFormatAttribute {};
struct TimeSpanFormatAttribute {};
struct DisableEditAttribute {};
struct DisplayAsLabelAttribute {};

}  // namespace Quorvane
