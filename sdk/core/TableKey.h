#pragma once
// A table's key. It holds its own copy of the text (a short one in place),
// or it borrows a text that outlives the table: a parsed document's keys live
// in the document's arena, so reading one makes no string per key. A copy
// always owns its text, so a key taken out of a document does not depend on
// it; a move keeps what it had.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace Quorvane {

class TableKey {
public:
    TableKey() = default;
    TableKey(std::string_view text) { Own(text); }  // NOLINT: keys are given as texts
    TableKey(const std::string& text) : TableKey(std::string_view(text)) {}  // NOLINT
    TableKey(const char* text) : TableKey(std::string_view(text)) {}         // NOLINT
    TableKey(const TableKey& o) { Own(o.view()); }
    TableKey(TableKey&& o) noexcept { Take(o); }
    TableKey& operator=(const TableKey& o) {
        if (this != &o) {
            TableKey copy(o);
            Release();
            Take(copy);
        }
        return *this;
    }
    TableKey& operator=(TableKey&& o) noexcept {
        if (this != &o) {
            Release();
            Take(o);
        }
        return *this;
    }
    ~TableKey() { Release(); }

    // A key that refers to text, which must outlive it and every move of it.
    static TableKey Borrow(std::string_view text) {
        TableKey k;
        k.mode_ = Mode::Borrowed;
        k.far_ = text.data();
        k.size_ = uint32_t(text.size());
        return k;
    }

    const char* data() const { return mode_ == Mode::Inline ? near_ : far_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data(), size_}; }
    operator std::string_view() const { return view(); }  // NOLINT
    std::string str() const { return std::string(view()); }

    friend bool operator==(const TableKey& a, std::string_view b) { return a.view() == b; }
    friend std::string operator+(const std::string& a, const TableKey& b) {
        return a + std::string(b.view());
    }
    friend std::string operator+(const TableKey& a, const std::string& b) {
        return std::string(a.view()) + b;
    }
    friend std::string operator+(const char* a, const TableKey& b) {
        return a + std::string(b.view());
    }

    // Keys up to this long are held in place.
    static constexpr size_t kInline = 16;

private:
    enum class Mode : uint8_t { Inline, Heap, Borrowed };

    void Own(std::string_view text) {
        size_ = uint32_t(text.size());
        if (text.size() <= kInline) {
            mode_ = Mode::Inline;
            if (!text.empty()) std::memcpy(near_, text.data(), text.size());
            return;
        }
        char* p = new char[text.size()];
        std::memcpy(p, text.data(), text.size());
        far_ = p;
        mode_ = Mode::Heap;
    }
    void Take(TableKey& o) {
        std::memcpy(static_cast<void*>(this), &o, sizeof *this);
        o.mode_ = Mode::Inline;
        o.size_ = 0;
    }
    void Release() {
        if (mode_ == Mode::Heap) delete[] far_;
        mode_ = Mode::Inline;
        size_ = 0;
    }

    union {
        char near_[kInline];
        const char* far_;
    };
    uint32_t size_ = 0;
    Mode mode_ = Mode::Inline;
};

}  // namespace Quorvane
