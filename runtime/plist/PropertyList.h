#pragma once
// Property lists (XML or binary) read into plain values. Reading never throws
// on bad input: anything that is not a whole property list gives nothing.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rt {

class PlistValue {
public:
    enum class Kind { String, Boolean, Integer, Real, Date, Data, Array, Dictionary };
    using Entry = std::pair<std::string, PlistValue>;

    PlistValue() = default;  // an empty string
    static PlistValue String(std::string s);
    static PlistValue Boolean(bool b);
    static PlistValue Integer(int64_t v);
    static PlistValue Real(double v);
    // Seconds since 1970-01-01 UTC.
    static PlistValue Date(double secondsSinceEpoch);
    static PlistValue Data(std::vector<uint8_t> bytes);
    static PlistValue Array(std::vector<PlistValue> items);
    // Keys are unique; later duplicates replace earlier ones.
    static PlistValue Dictionary(std::vector<Entry> entries);

    Kind GetKind() const { return kind_; }
    bool IsDictionary() const { return kind_ == Kind::Dictionary; }

    const std::string& AsString() const { return text_; }
    bool AsBoolean() const { return boolean_; }
    int64_t AsInteger() const { return integer_; }
    double AsReal() const { return real_; }
    const std::vector<uint8_t>& AsData() const { return data_; }
    const std::vector<PlistValue>& Items() const { return items_; }
    // Sorted by key.
    const std::vector<Entry>& Entries() const { return entries_; }
    // Null when this is not a dictionary or has no such key.
    const PlistValue* Find(std::string_view key) const;

    // The value as text, the way the platform's ToString writes it: strings
    // as they are, booleans "True"/"False", numbers in invariant form, dates
    // as ISO 8601 UTC, data in base64, containers as their kind's name.
    std::string ToText() const;

private:
    Kind kind_ = Kind::String;
    std::string text_;
    bool boolean_ = false;
    int64_t integer_ = 0;
    double real_ = 0;
    std::vector<uint8_t> data_;
    std::vector<PlistValue> items_;
    std::vector<Entry> entries_;
};

// XML or binary property list bytes; nothing when they do not parse.
std::optional<PlistValue> ReadPropertyList(std::span<const uint8_t> bytes);
std::optional<PlistValue> ReadPropertyList(std::string_view bytes);

}  // namespace rt
