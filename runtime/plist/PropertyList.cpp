/*
 * Turns libplist's node tree into PlistValue trees that own their contents. ReadPropertyList
 * parses the bytes, Convert walks the nodes recursively and copies each one through the matching
 * PlistValue factory, and the libplist tree is freed before the result is returned. A failure at
 * any depth travels up as an empty optional, so callers get a whole document or nothing.
 * Dictionaries are sorted and stripped of duplicates as they are built, and Find relies on that
 * order.
 */
#include "runtime/plist/PropertyList.h"

// Walked through libplist's C interface: the C++ wrappers of this version
// leak their child nodes.
#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <cstdlib>

#include "runtime/crypto/Crypto.h"
#include "runtime/format/NumberFormat.h"

namespace rt {

// kind_ is left alone because a default PlistValue already is a String.
PlistValue PlistValue::String(std::string s) {
    PlistValue v;
    v.text_ = std::move(s);
    return v;
}
PlistValue PlistValue::Boolean(bool b) {
    PlistValue v;
    v.kind_ = Kind::Boolean;
    v.boolean_ = b;
    return v;
}
PlistValue PlistValue::Integer(int64_t i) {
    PlistValue v;
    v.kind_ = Kind::Integer;
    v.integer_ = i;
    return v;
}
PlistValue PlistValue::Real(double d) {
    PlistValue v;
    v.kind_ = Kind::Real;
    v.real_ = d;
    return v;
}
// Shares real_ with Real, so AsReal gives the seconds of a date; GetKind tells the two apart.
PlistValue PlistValue::Date(double seconds) {
    PlistValue v;
    v.kind_ = Kind::Date;
    v.real_ = seconds;
    return v;
}
PlistValue PlistValue::Data(std::vector<uint8_t> bytes) {
    PlistValue v;
    v.kind_ = Kind::Data;
    v.data_ = std::move(bytes);
    return v;
}
PlistValue PlistValue::Array(std::vector<PlistValue> items) {
    PlistValue v;
    v.kind_ = Kind::Array;
    v.items_ = std::move(items);
    return v;
}
PlistValue PlistValue::Dictionary(std::vector<Entry> entries) {
    PlistValue v;
    v.kind_ = Kind::Dictionary;
    // Stable, so that of equal keys the last one given is kept.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.first < b.first; });
    // Equal keys are now neighbours, so comparing with the last kept entry finds each duplicate.
    // Given b=1, a=2, b=3, the sort yields a=2, b=1, b=3, and the third overwrites the second:
    // a=2, b=3.
    for (auto& e : entries) {
        if (!v.entries_.empty() && v.entries_.back().first == e.first)
            v.entries_.back().second = std::move(e.second);
        else
            v.entries_.push_back(std::move(e));
    }
    return v;
}

// Binary search, correct only because Dictionary sorted entries_ by the same comparison. The
// result points into this value, so it must not be used after the value is destroyed or assigned
// to.
const PlistValue* PlistValue::Find(std::string_view key) const {
    if (kind_ != Kind::Dictionary) return nullptr;
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const Entry& e, std::string_view k) { return e.first < k; });
    // lower_bound gives the first key not less than the wanted one, which may be a larger key or
    // the end, hence both tests.
    return it != entries_.end() && it->first == key ? &it->second : nullptr;
}

std::string PlistValue::ToText() const {
    switch (kind_) {
        case Kind::String:
            return text_;
        case Kind::Boolean:
            return boolean_ ? "True" : "False";
        case Kind::Integer:
            return std::to_string(integer_);
        case Kind::Real:
            return InvariantToStringRoundTrip(real_);
        case Kind::Date: {
            // Rounded down, not towards zero, so times before 1970 stay in the right second: -0.5
            // becomes -1 and prints 23:59:59 of 1969-12-31, where a plain cast would give midnight
            // of 1970-01-01.
            std::time_t t = std::time_t(std::floor(real_));
            std::tm tm{};
            gmtime_r(&t, &tm);
            char buf[32];
            std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
            return buf;
        }
        case Kind::Data:
            return Base64Encode(data_);
        case Kind::Array:
            return "Array";
        case Kind::Dictionary:
            return "Dictionary";
    }
    return {};
}

namespace {

// Seconds between 1970-01-01 and the property list epoch, 2001-01-01.
constexpr double kPlistEpoch = 978307200.0;
// Deeper documents are refused rather than risk the stack.
constexpr int kMaxDepth = 256;

// Takes ownership of a string allocated by libplist and frees it; null becomes an empty string.
std::string TakeString(char* s) {
    std::string out = s ? s : "";
    std::free(s);
    return out;
}

// Copies one node and everything below it. The node stays owned by the caller's tree. The root has
// depth 0, so depth 256 is still read and a node at 257 refuses the whole document.
std::optional<PlistValue> Convert(plist_t node, int depth) {
    if (!node || depth > kMaxDepth) return std::nullopt;
    switch (plist_get_node_type(node)) {
        case PLIST_STRING: {
            char* s = nullptr;
            plist_get_string_val(node, &s);
            return PlistValue::String(TakeString(s));
        }
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return PlistValue::Boolean(b != 0);
        }
        case PLIST_UINT: {
            // Stored as 64 bits; negative values come back in two's complement.
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            // For example, 2^64 - 1 comes out as -1.
            return PlistValue::Integer(int64_t(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return PlistValue::Real(d);
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            return PlistValue::Date(kPlistEpoch + sec + usec / 1e6);
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            // With null bytes the range is empty whatever length says, so no null pointer is
            // advanced.
            std::vector<uint8_t> data(bytes, bytes + (bytes ? length : 0));
            std::free(bytes);
            return PlistValue::Data(std::move(data));
        }
        case PLIST_ARRAY: {
            std::vector<PlistValue> items;
            for (uint32_t i = 0, n = plist_array_get_size(node); i < n; ++i) {
                auto item = Convert(plist_array_get_item(node, i), depth + 1);
                // One unreadable item refuses the whole array, as dropping it would shift the
                // indexes of those after it.
                if (!item) return std::nullopt;
                items.push_back(std::move(*item));
            }
            return PlistValue::Array(std::move(items));
        }
        case PLIST_DICT: {
            std::vector<PlistValue::Entry> entries;
            plist_dict_iter it = nullptr;
            // The iterator is allocated by libplist and freed after the loop, so a failed value
            // leaves by break and not by return.
            plist_dict_new_iter(node, &it);
            bool ok = true;
            for (;;) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, it, &key, &value);
                // A null value marks the end of the dictionary; key is normally null too, and
                // freeing null does nothing.
                if (!value) {
                    std::free(key);
                    break;
                }
                std::string k = TakeString(key);
                auto v = Convert(value, depth + 1);
                if (!v) {
                    ok = false;
                    break;
                }
                entries.emplace_back(std::move(k), std::move(*v));
            }
            std::free(it);
            if (!ok) return std::nullopt;
            return PlistValue::Dictionary(std::move(entries));
        }
        // Node types without a PlistValue kind, such as UIDs, refuse the document instead of being
        // skipped.
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<PlistValue> ReadPropertyList(std::span<const uint8_t> bytes) {
    // The length is passed on as 32 bits; a larger size would be cut by the cast and only part of
    // the input parsed.
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    plist_t raw = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()), uint32_t(bytes.size()), &raw);
    if (!raw) return std::nullopt;
    std::optional<PlistValue> out;
    // Copying can throw, for instance when memory runs out. Catching it here lets plist_free run
    // and keeps the exception from the caller.
    try {
        out = Convert(raw, 0);
    } catch (...) {
        out.reset();
    }
    // Frees the root with all its children; out holds copies and does not depend on them.
    plist_free(raw);
    return out;
}

std::optional<PlistValue> ReadPropertyList(std::string_view bytes) {
    return ReadPropertyList(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace rt
