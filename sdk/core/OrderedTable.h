#pragma once
// An insertion-ordered string-keyed table with unique keys. Small tables are
// searched in order; larger ones keep an open-addressing index beside the
// entries.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Quorvane {

template <class V>
class OrderedTable {
public:
    using Entry = std::pair<std::string, V>;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    const Entry& operator[](size_t i) const { return entries_[i]; }
    // Room for n entries, index included, so that appending them moves nothing.
    void Reserve(size_t n) {
        entries_.reserve(n);
        if (n > kLinearLimit && slots_.size() < n * 2) {
            size_t size = 16;
            while (size < n * 2) size *= 2;
            slots_.assign(size, 0);
            for (size_t i = 0; i < entries_.size(); ++i) Place(i);
        }
    }

    const V* Find(std::string_view key) const {
        size_t i = IndexOf(key);
        return i == npos ? nullptr : &entries_[i].second;
    }
    V* FindMutable(std::string_view key) {
        size_t i = IndexOf(key);
        return i == npos ? nullptr : &entries_[i].second;
    }
    bool Contains(std::string_view key) const { return IndexOf(key) != npos; }

    // False (and no change, key and value left as they were) when the key is taken.
    bool Insert(std::string&& key, V&& value) {
        if (slots_.empty() || (entries_.size() + 1) * 2 > slots_.size()) {
            if (Contains(key)) return false;
            Append(std::move(key), std::move(value));
            return true;
        }
        // Indexed and with room: one probe finds the key or its free slot.
        size_t mask = slots_.size() - 1;
        size_t s = Hash(key) & mask;
        for (; slots_[s] != 0; s = (s + 1) & mask)
            if (entries_[slots_[s] - 1].first == key) return false;
        entries_.emplace_back(std::move(key), std::move(value));
        slots_[s] = uint32_t(entries_.size());
        return true;
    }
    // For callers that know the key is new.
    void Append(std::string&& key, V&& value) {
        entries_.emplace_back(std::move(key), std::move(value));
        if (!slots_.empty()) {
            if (entries_.size() * 2 > slots_.size())
                Rehash();
            else
                Place(entries_.size() - 1);
        } else if (entries_.size() > kLinearLimit) {
            Rehash();
        }
    }
    void Append(const std::string& key, const V& value) {
        std::string k = key;
        V v = value;
        Append(std::move(k), std::move(v));
    }
    // Each value in turn, to be changed in place.
    template <class F>
    void ForEachValue(F f) {
        for (Entry& e : entries_) f(e.second);
    }
    bool Erase(std::string_view key) {
        size_t i = IndexOf(key);
        if (i == npos) return false;
        entries_.erase(entries_.begin() + ptrdiff_t(i));
        if (!slots_.empty()) Rehash();
        return true;
    }
    void Clear() {
        entries_.clear();
        slots_.clear();
    }

private:
    static constexpr size_t npos = size_t(-1);
    static constexpr size_t kLinearLimit = 8;

    // FNV-1a: keys are short, and this is cheaper than the library's hash.
    static size_t Hash(std::string_view k) {
        uint64_t h = 0xcbf29ce484222325ull;
        for (unsigned char c : k) h = (h ^ c) * 0x100000001b3ull;
        return size_t(h ^ (h >> 29));
    }

    size_t IndexOf(std::string_view key) const {
        if (slots_.empty()) {
            for (size_t i = 0; i < entries_.size(); ++i)
                if (entries_[i].first == key) return i;
            return npos;
        }
        size_t mask = slots_.size() - 1;
        for (size_t s = Hash(key) & mask;; s = (s + 1) & mask) {
            uint32_t v = slots_[s];
            if (v == 0) return npos;
            if (entries_[v - 1].first == key) return v - 1;
        }
    }
    void Place(size_t index) {
        size_t mask = slots_.size() - 1;
        size_t s = Hash(entries_[index].first) & mask;
        while (slots_[s] != 0) s = (s + 1) & mask;
        slots_[s] = uint32_t(index + 1);
    }
    void Rehash() {
        if (entries_.size() <= kLinearLimit) {
            slots_.clear();
            return;
        }
        size_t n = 16;
        while (n < entries_.size() * 2) n *= 2;
        slots_.assign(n, 0);
        for (size_t i = 0; i < entries_.size(); ++i) Place(i);
    }

    std::vector<Entry> entries_;
    std::vector<uint32_t> slots_;  // entry index + 1; 0 is free
};

}  // namespace Quorvane
