#pragma once
// An insertion-ordered string-keyed table with unique keys. Small tables are
// searched in order; larger ones keep an open-addressing index beside the
// entries. A parsed document lends each table memory from its arena for the
// entries and the index, which the table then never frees.

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "sdk/core/TableKey.h"

namespace Quorvane {

template <class V>
class OrderedTable {
public:
    struct Entry {
        TableKey first;
        V second;
    };
    using const_iterator = const Entry*;

    OrderedTable() = default;
    OrderedTable(const OrderedTable& o) {
        Reserve(o.size_);
        for (const Entry& e : o) Append(TableKey(e.first), V(e.second));
    }
    OrderedTable(OrderedTable&& o) noexcept { Take(o); }
    OrderedTable& operator=(const OrderedTable& o) {
        if (this != &o) {
            OrderedTable copy(o);
            *this = std::move(copy);
        }
        return *this;
    }
    OrderedTable& operator=(OrderedTable&& o) noexcept {
        if (this != &o) {
            if (Holds()) Release();
            Take(o);
        }
        return *this;
    }
    ~OrderedTable() {
        if (Holds()) Release();
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const_iterator begin() const { return entries_; }
    const_iterator end() const { return entries_ + size_; }
    const Entry& operator[](size_t i) const { return entries_[i]; }

    // Slots in the index of a table of n entries (none while it is searched
    // in order).
    static size_t IndexSizeFor(size_t n) {
        if (n <= kLinearLimit) return 0;
        size_t size = 16;
        while (size < n * 2) size *= 2;
        return size;
    }
    // Room for n entries, index included, so that appending them moves nothing.
    void Reserve(size_t n) {
        if (n > capacity_) Regrow(n);
        if (IndexSizeFor(n) > slotCount_) Reindex(IndexSizeFor(n), nullptr);
    }
    // The same, in memory that outlives the table: room for n entries and an
    // index of IndexSizeFor(n) slots. Only for an empty table.
    void Lend(void* entries, uint32_t* index, size_t n) {
        Release();
        entries_ = static_cast<Entry*>(entries);
        capacity_ = uint32_t(n);
        entriesLent_ = true;
        if (size_t slots = IndexSizeFor(n)) Reindex(slots, index);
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
    // The entry's place in order, or npos.
    static constexpr size_t npos = size_t(-1);
    size_t Position(std::string_view key) const { return IndexOf(key); }

    // False (and no change, key and value left as they were) when the key is taken.
    bool Insert(TableKey&& key, V&& value) {
        if (slotCount_ == 0 || (size_t(size_) + 1) * 2 > slotCount_) {
            if (Contains(key)) return false;
            Append(std::move(key), std::move(value));
            return true;
        }
        // Indexed and with room: one probe finds the key or its free slot.
        size_t mask = slotCount_ - 1;
        size_t s = Hash(key) & mask;
        for (; slots_[s] != 0; s = (s + 1) & mask)
            if (entries_[slots_[s] - 1].first == key.view()) return false;
        Push(std::move(key), std::move(value));
        slots_[s] = size_;
        return true;
    }
    // For callers that know the key is new.
    void Append(TableKey&& key, V&& value) {
        Push(std::move(key), std::move(value));
        if (slotCount_ != 0) {
            if (size_t(size_) * 2 > slotCount_)
                Rehash();
            else
                Place(size_ - 1);
        } else if (size_ > kLinearLimit) {
            Rehash();
        }
    }
    // Each value in turn, to be changed in place.
    template <class F>
    void ForEachValue(F f) {
        for (size_t i = 0; i < size_; ++i) f(entries_[i].second);
    }
    bool Erase(std::string_view key) {
        size_t i = IndexOf(key);
        if (i == npos) return false;
        for (size_t k = i + 1; k < size_; ++k) entries_[k - 1] = std::move(entries_[k]);
        entries_[--size_].~Entry();
        if (slotCount_ != 0) Rehash();
        return true;
    }
    void Clear() { Release(); }

private:
    static constexpr size_t kLinearLimit = 8;

    // FNV-1a: keys are short, and this is cheaper than the library's hash.
    static size_t Hash(std::string_view k) {
        uint64_t h = 0xcbf29ce484222325ull;
        for (unsigned char c : k) h = (h ^ c) * 0x100000001b3ull;
        return size_t(h ^ (h >> 29));
    }

    size_t IndexOf(std::string_view key) const {
        if (slotCount_ == 0) {
            for (size_t i = 0; i < size_; ++i)
                if (entries_[i].first == key) return i;
            return npos;
        }
        size_t mask = slotCount_ - 1;
        for (size_t s = Hash(key) & mask;; s = (s + 1) & mask) {
            uint32_t v = slots_[s];
            if (v == 0) return npos;
            if (entries_[v - 1].first == key) return v - 1;
        }
    }
    void Push(TableKey&& key, V&& value) {
        if (size_ == capacity_) Regrow(capacity_ ? size_t(capacity_) * 2 : 4);
        ::new (static_cast<void*>(entries_ + size_)) Entry{std::move(key), std::move(value)};
        ++size_;
    }
    void Place(size_t index) {
        size_t mask = slotCount_ - 1;
        size_t s = Hash(entries_[index].first) & mask;
        while (slots_[s] != 0) s = (s + 1) & mask;
        slots_[s] = uint32_t(index + 1);
    }
    void Rehash() {
        size_t n = IndexSizeFor(size_);
        if (n == 0) {
            FreeIndex();
            return;
        }
        // A lent index of the right size is reused.
        Reindex(n, n == slotCount_ && slotsLent_ ? slots_ : nullptr);
    }
    // An index of n slots, in the given memory or a new block of its own.
    void Reindex(size_t n, uint32_t* memory) {
        if (memory != slots_) FreeIndex();
        if (memory) {
            slots_ = memory;
            slotsLent_ = true;
        } else {
            slots_ = new uint32_t[n];
            slotsLent_ = false;
        }
        slotCount_ = uint32_t(n);
        for (size_t s = 0; s < n; ++s) slots_[s] = 0;
        for (size_t i = 0; i < size_; ++i) Place(i);
    }
    void FreeIndex() {
        if (slots_ && !slotsLent_) delete[] slots_;
        slots_ = nullptr;
        slotCount_ = 0;
        slotsLent_ = false;
    }
    // Entries move to a block of their own of room for n.
    void Regrow(size_t n) {
        auto* fresh = static_cast<Entry*>(::operator new(n * sizeof(Entry)));
        for (size_t i = 0; i < size_; ++i) {
            ::new (static_cast<void*>(fresh + i)) Entry(std::move(entries_[i]));
            entries_[i].~Entry();
        }
        if (entries_ && !entriesLent_) ::operator delete(entries_);
        entries_ = fresh;
        capacity_ = uint32_t(n);
        entriesLent_ = false;
    }
    void Take(OrderedTable& o) {
        entries_ = std::exchange(o.entries_, nullptr);
        slots_ = std::exchange(o.slots_, nullptr);
        size_ = std::exchange(o.size_, 0);
        capacity_ = std::exchange(o.capacity_, 0);
        slotCount_ = std::exchange(o.slotCount_, 0);
        entriesLent_ = std::exchange(o.entriesLent_, false);
        slotsLent_ = std::exchange(o.slotsLent_, false);
    }
    bool Holds() const { return entries_ || slots_; }
    void Release() {
        for (size_t i = 0; i < size_; ++i) entries_[i].~Entry();
        if (entries_ && !entriesLent_) ::operator delete(entries_);
        entries_ = nullptr;
        size_ = capacity_ = 0;
        entriesLent_ = false;
        FreeIndex();
    }

    Entry* entries_ = nullptr;
    uint32_t* slots_ = nullptr;  // entry index + 1; 0 is free
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
    uint32_t slotCount_ = 0;
    bool entriesLent_ = false;
    bool slotsLent_ = false;
};

}  // namespace Quorvane
