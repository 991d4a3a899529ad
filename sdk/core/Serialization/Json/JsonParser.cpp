/*
 * Reads JSON text into a property tree whose nodes live in one arena, and writes a tree back as
 * text. Parse first tries Strict, a fast pass for plain JSON, and if that gives up reads the text
 * again with Body, a tolerant state machine that reports positions. Both gather the members of
 * each open bracket in a Pending and hand them to Build, which fills the tree's tables and settles
 * repeated keys. The returned pointer shares ownership of the arena, so the nodes need no owner of
 * their own. Writing runs through AppendTree, which recurses over the subtrees.
 */
#include "sdk/core/Serialization/Json/JsonParser.h"

#include <array>
#include <charconv>
#include <cstring>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sdk/core/DocumentArena.h"
#include "sdk/core/Log.h"
#include "sdk/core/Serialization/Json/JsonProperty.h"
#include "sdk/core/Serialization/Json/JsonUtility.h"
#include "sdk/core/Serialization/Json/Utf8.h"

namespace Quorvane::Serialization::Json {

namespace {

constexpr size_t npos = std::string_view::npos;

// One document being read. Positions are byte offsets into the UTF-8 text.
class Scanner {
public:
    Scanner(std::string_view text, JsonParser::DuplicateKeys duplicates,
            detail::DocumentArena* arena)
        : text_(text), n_(text.size()), duplicates_(duplicates), arena_(arena) {
        // Taking the levels leaves the cache empty and marked as in use until the destructor
        // returns them. A scanner that finds it in use starts with no levels, and Level adds them
        // on demand.
        LevelCache& cache = Cache();
        if (!cache.inUse) {
            levels_ = std::move(cache.levels);
            cache.inUse = ownsCache_ = true;
        }
    }
    ~Scanner() {
        // Only the scanner that took the cache gives it back. As this happens in a destructor, a
        // parse that ends in an exception also frees the cache for the thread's next document.
        if (!ownsCache_) return;
        // What one huge document needed is not kept for the next one.
        for (auto& level : levels_)
            if (level->leaves.capacity() > kKeptMembers || level->trees.capacity() > kKeptMembers)
                level = std::make_unique<Pending>();
        if (levels_.size() > kKeptLevels) levels_.resize(kKeptLevels);
        LevelCache& cache = Cache();
        cache.levels = std::move(levels_);
        cache.inUse = false;
    }
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    PropertyTree* Body(size_t start, size_t& end, int depth);

    // A quicker reader for a whole document of plain JSON, text that the
    // full scanner reads without a message: it gives up (null) on anything
    // else, before anything is logged, and the document is then read again by
    // Body, whose messages and rules stand. end receives the position of the
    // closing bracket.
    PropertyTree* Strict(size_t& end);
    void UseArena(detail::DocumentArena* arena) { arena_ = arena; }

private:
    std::string Message(size_t pos, const std::string& what) const {
        return "JSON error at '" + std::to_string(pos) + "' '" + Excerpt(pos) + "': " + what;
    }
    [[noreturn]] void Fail(size_t pos, const std::string& what) const {
        throw InvalidJsonFormatException(Message(pos, what));
    }
    [[noreturn]] void FailInvalidUtf8(size_t pos) const { Fail(pos, "Invalid UTF-8 sequence."); }

    // Up to 30 bytes from ten before the position, cut to whole characters.
    std::string Excerpt(size_t pos) const {
        // At position 25 of a 100-byte text the window is 15 to 45. A byte of the form 10xxxxxx
        // continues a UTF-8 character, so the loop below moves the start on to the next character.
        size_t from = pos >= 10 ? pos - 10 : 0;
        size_t to = std::min(n_, from + 30);
        while (from < to && (uint8_t(text_[from]) & 0xC0) == 0x80) ++from;
        std::string out;
        const char* p = text_.data() + from;
        const char* end = text_.data() + to;
        while (p < end) {
            char32_t cp;
            size_t len = Utf8::Decode(p, end, &cp);
            if (len == 0) {
                // 0xC2 is the lowest byte that can begin a multi-byte UTF-8 character. One that
                // fails to decode with fewer than four bytes left may just be cut off by the
                // window, so the excerpt ends there; other undecodable bytes show as a question
                // mark.
                if (size_t(end - p) < 4 && uint8_t(*p) >= 0xC2) break;  // cut mid-character
                out.push_back('?');
                ++p;
            } else {
                out.append(p, len);
                p += len;
            }
        }
        return out;
    }

    // Width of a white-space character at i (0 when there is none).
    size_t WhiteWidth(size_t i) const {
        // The caller must have checked that i is below n_. Bytes that do not decode give 0 and so
        // count as no white space, which leaves them for CharWidth to report.
        auto c = uint8_t(text_[i]);
        if (c < 0x80) return (c == ' ' || (c >= 0x09 && c <= 0x0D)) ? 1 : 0;
        char32_t cp;
        size_t len = Utf8::Decode(text_.data() + i, text_.data() + n_, &cp);
        return len && Utf8::IsWhiteSpace(cp) ? len : 0;
    }

    // The first position from i holding a quote, a backslash or a non-ASCII
    // byte (or the end), sixteen or eight bytes at a time.
    size_t PlainRunEnd(size_t i) const {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
        while (i + 16 <= n_) {
            __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_.data() + i));
            // A match sets a byte's high bit, as a non-ASCII byte has it.
            __m128i hits = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(w, quote), _mm_cmpeq_epi8(w, backslash)), w);
            // The mask has one bit per byte, the first byte lowest, so its trailing zeros count
            // the bytes before the first stop. With abc" at i the lowest set bit is bit 3 and the
            // result is i + 3.
            if (int mask = _mm_movemask_epi8(hits))
                return i + size_t(__builtin_ctz(unsigned(mask)));
            i += 16;
        }
#endif
        constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
        // Marks the high bit of each zero byte. The borrow of the subtraction can also mark a byte
        // above a real zero, which does not matter because only the lowest mark is used.
        auto zeroByte = [](uint64_t v) { return (v - ones) & ~v & highs; };
        while (i + 8 <= n_) {
            uint64_t w;
            std::memcpy(&w, text_.data() + i, 8);
            // The XOR turns a byte equal to the wanted character into zero. A hit in the third
            // byte sets bit 23, and 23 >> 3 gives offset 2. This counts from the low byte, so it
            // relies on a little-endian load.
            uint64_t stop = zeroByte(w ^ (ones * '"')) | zeroByte(w ^ (ones * '\\')) | (w & highs);
            if (stop) return i + size_t(__builtin_ctzll(stop) >> 3);
            i += 8;
        }
        // Fewer than eight bytes are left, too few for a whole word without reading past the text.
        while (i < n_) {
            auto b = uint8_t(text_[i]);
            if (b == '"' || b == '\\' || b >= 0x80) break;
            ++i;
        }
        return i;
    }

    // An ASCII byte that is neither white space nor has a meaning of its own.
    static bool BareByte(uint8_t b) {
        // Printable ASCII from 0x21 to 0x7E without JSON's punctuation, quote and backslash,
        // worked out at compile time. The table has 128 entries, so b < 0x80 must be tested before
        // the lookup.
        static constexpr auto table = [] {
            std::array<bool, 128> t{};
            for (int c = 0x21; c < 0x7F; ++c) t[size_t(c)] = true;
            for (char c : std::string_view("\",:{}[]\\")) t[size_t(c)] = false;
            return t;
        }();
        return b < 0x80 && table[b];
    }

    // Length of the character at i; fails on invalid UTF-8.
    size_t CharWidth(size_t i) const {
        if (uint8_t(text_[i]) < 0x80) return 1;
        char32_t cp;
        size_t len = Utf8::Decode(text_.data() + i, text_.data() + n_, &cp);
        if (!len) FailInvalidUtf8(i);
        return len;
    }

    // The escape whose letter is at i; appends its text and returns the
    // index of its last character.
    size_t Escape(size_t i, std::string& out) const;
    bool HexUnit(size_t at, char32_t& unit) const;

    // Members of an open object or array, gathered before its tables are
    // built at its closing bracket; one per nesting level, reused.
    struct Pending {
        std::vector<std::pair<TableKey, NodeRef<StringProperty>>> leaves;
        std::vector<std::pair<TableKey, NodeRef<PropertyTree>>> trees;
        // Where each was read, for messages: only the full scanner gives any.
        std::vector<size_t> leafAt, treeAt;
        // Clearing a vector keeps its capacity, which is what makes reusing a level worthwhile.
        void Clear() {
            leaves.clear();
            trees.clear();
            leafAt.clear();
            treeAt.clear();
        }
    };
    // Each Pending sits behind its own pointer, so a reference held by an outer bracket stays
    // valid when a nested one makes levels_ grow.
    Pending& Level(int depth) {
        while (levels_.size() <= size_t(depth)) levels_.push_back(std::make_unique<Pending>());
        return *levels_[size_t(depth)];
    }
    // The levels are lent to one parse at a time per thread and kept between
    // documents, so reading one allocates only what its tree holds. A parse
    // started inside another (a log line that reads the logger's settings)
    // gets levels of its own.
    struct LevelCache {
        std::vector<std::unique_ptr<Pending>> levels;
        bool inUse = false;
    };
    static LevelCache& Cache() {
        thread_local LevelCache cache;
        return cache;
    }
    static constexpr size_t kKeptMembers = 4096;
    static constexpr size_t kKeptLevels = 64;

    // Thrown to leave all nested calls of the strict pass at once; Strict catches it.
    struct GiveUp {};
    PropertyTree* StrictBody(size_t& i, bool isArray, int depth);
    std::string_view StrictString(size_t& i, std::string& scratch) const;
    // Skips ASCII white space only. Any other kind stops the strict pass, and Body, which knows
    // the wider set through WhiteWidth, reads the document instead.
    size_t SkipAsciiWhite(size_t i) const {
        const char* t = text_.data();
        if (i < n_ && uint8_t(t[i]) > ' ') return i;  // compact text has none
        while (i < n_ && (t[i] == ' ' || (t[i] >= 0x09 && t[i] <= 0x0D))) ++i;
        return i;
    }
    // The view may point into a builder or scratch string that the next token overwrites. Text
    // longer than kInlineText is therefore copied into the arena before the leaf is made.
    NodeRef<StringProperty> MakeLeaf(std::string_view value, JsonObjectType kind) {
        return NodeRef<StringProperty>::Held(arena_->Make<JsonProperty>(
            JsonProperty::Kept{},
            value.size() > JsonProperty::kInlineText ? arena_->Keep(value) : value, kind));
    }

    void Build(PropertyTree& tree, Pending& members, bool checkKeys);
    // Room in the arena for a table of n entries.
    template <class Table>
    void Lend(Table& table, size_t n) {
        // The caller passes the number of gathered members, which is an upper bound: a repeated
        // key only leaves room unused. An empty table is lent nothing, and one that needs no index
        // gets a null pointer for it.
        if (n == 0) return;
        static_assert(alignof(typename Table::Entry) <= alignof(void*));
        void* entries = arena_->Raw(n * sizeof(typename Table::Entry));
        const size_t slots = Table::IndexSizeFor(n);
        auto* index =
            slots ? static_cast<uint32_t*>(arena_->Raw(slots * sizeof(uint32_t))) : nullptr;
        table.Lend(entries, index, n);
    }
    void Duplicate(size_t pos, std::string_view key) const;
    // A short key is held in place, a longer one borrows a copy kept by the arena.
    TableKey KeyOf(std::string_view key) {
        return key.size() <= TableKey::kInline ? TableKey(key)
                                               : TableKey::Borrow(arena_->Keep(key));
    }

    // Borrowed, so the text must outlive the scanner.
    std::string_view text_;
    size_t n_;
    JsonParser::DuplicateKeys duplicates_;
    detail::DocumentArena* arena_;
    bool strict_ = false;  // in Strict: whatever needs judging ends it
    std::vector<std::unique_ptr<Pending>> levels_;
    bool ownsCache_ = false;
};

// Returns only when repeated keys are accepted, and the caller then settles which value stays. The
// strict pass gives up instead, so that Body meets the same key again and can report it with its
// position.
void Scanner::Duplicate(size_t pos, std::string_view key) const {
    if (strict_) throw GiveUp{};
    std::string what = "The key '" + std::string(key) + "' appears more than once.";
    if (duplicates_ == JsonParser::DuplicateKeys::Refuse) Fail(pos, what);
    Log::Error(Message(pos, what + " The later value is used."));
}

// Moves the gathered members into two tables and hands those to the tree. Leaves go first, so that
// each subtree's key can be checked against them. With checkKeys false the entries are appended
// without a lookup, so the caller must know that the keys are unique.
void Scanner::Build(PropertyTree& tree, Pending& members, bool checkKeys) {
    // The strict pass records no positions, so 0 stands in. It is never used there, since
    // Duplicate throws GiveUp first.
    auto at = [](const std::vector<size_t>& where, size_t k) {
        return k < where.size() ? where[k] : size_t(0);
    };
    // Where each kept leaf was read, in table order: only the full scanner
    // records positions, and only a key given as a value and as an object
    // needs them (the later of the two stands).
    std::vector<size_t> keptAt;
    // Insert leaves key and value as they were when it refuses a key.
    PropertyTree::PropertyTable leaves;
    Lend(leaves, members.leaves.size());
    for (size_t k = 0; k < members.leaves.size(); ++k) {
        auto& [key, value] = members.leaves[k];
        if (!checkKeys) {
            leaves.Append(std::move(key), std::move(value));
        } else if (leaves.Insert(std::move(key), std::move(value))) {
            if (!members.leafAt.empty()) keptAt.push_back(members.leafAt[k]);
        } else {
            // Must come before the replacement, as it may throw. For {"a":1,"b":2,"a":3} the key a
            // stays at index 0 with the value 3, and keptAt[0] moves on to where the 3 was read.
            Duplicate(at(members.leafAt, k), key);
            keptAt[leaves.Position(key)] = at(members.leafAt, k);
            *leaves.FindMutable(key) = std::move(value);
        }
    }
    PropertyTree::TreeTable trees;
    Lend(trees, members.trees.size());
    for (size_t k = 0; k < members.trees.size(); ++k) {
        auto& [key, value] = members.trees[k];
        if (!checkKeys) {
            trees.Append(std::move(key), std::move(value));
            continue;
        }
        // The key was given both as a value and as an object. In {"a":1,"a":{}} the leaf was
        // recorded at 6 and the subtree at 12, so the leaf goes and the subtree stays; in the
        // reverse order the subtree is skipped. The leaf is erased from keptAt as well, because
        // Position is used as an index into it.
        if (size_t leaf = leaves.Position(key); leaf != leaves.npos) {
            Duplicate(at(members.treeAt, k), key);
            if (keptAt[leaf] > at(members.treeAt, k)) continue;
            leaves.Erase(key);
            keptAt.erase(keptAt.begin() + ptrdiff_t(leaf));
        }
        if (!trees.Insert(std::move(key), std::move(value))) {
            Duplicate(at(members.treeAt, k), key);
            *trees.FindMutable(key) = std::move(value);
        }
    }
    members.Clear();
    tree.SetProperties(std::move(leaves));
    tree.SetPropertyTrees(std::move(trees));
}

// Reads exactly four characters as one hexadecimal unit, so "00e9" gives 0xE9. White space at
// either end is dropped, but at least one digit must remain. Conversion stops at the first
// character that is no digit, and the end test then refuses text such as "0x41". On failure unit
// is left alone.
bool Scanner::HexUnit(size_t at, char32_t& unit) const {
    if (at + 4 > n_) return false;
    std::string_view four = text_.substr(at, 4);
    auto white = [](char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); };
    size_t b = 0, e = 4;
    while (b < e && white(four[b])) ++b;
    while (e > b && white(four[e - 1])) --e;
    if (b == e) return false;
    unsigned v = 0;
    auto r = std::from_chars(four.data() + b, four.data() + e, v, 16);
    if (r.ec != std::errc() || r.ptr != four.data() + e) return false;
    unit = char32_t(v);
    return true;
}

size_t Scanner::Escape(size_t i, std::string& out) const {
    char c = text_[i];
    switch (c) {
        case '"':
        case '\\':
        case '/':
            out.push_back(c);
            return i;
        case 'b':
            out.push_back('\b');
            return i;
        case 'f':
            out.push_back('\f');
            return i;
        case 'n':
            out.push_back('\n');
            return i;
        case 'r':
            out.push_back('\r');
            return i;
        case 't':
            out.push_back('\t');
            return i;
        case 'u': {
            char32_t unit;
            if (!HexUnit(i + 1, unit)) {
                std::string shown(text_.substr(i + 1, std::min<size_t>(4, n_ - i - 1)));
                throw InvalidJsonFormatException("The incoming unicode sequence '0x" + shown +
                                                 "' can not be parsed to an integer!");
            }
            // i is at the letter u, so this is the index of the fourth digit.
            size_t last = i + 4;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                // A pair written as two escapes is one character.
                char32_t low;
                if (last + 2 < n_ && text_[last + 1] == '\\' && text_[last + 2] == 'u' &&
                    HexUnit(last + 3, low) && low >= 0xDC00 && low <= 0xDFFF) {
                    rt::AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                    return last + 6;
                }
                // Without a matching low half only this escape is consumed and replaced by U+FFFD;
                // whatever follows is read on its own.
                unit = 0xFFFD;
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                unit = 0xFFFD;  // a lone low surrogate has no UTF-8 form
            }
            rt::AppendUtf8(out, unit);
            return last;
        }
        default: {
            // Comes first because it fails on invalid UTF-8, so the decoding below has a whole
            // character to work with.
            size_t len = CharWidth(i);
            char32_t cp;
            Utf8::Decode(text_.data() + i, text_.data() + n_, &cp);
            throw InvalidJsonFormatException(
                "The incoming character '" + std::string(text_.substr(i, len)) + "' (" +
                std::to_string(uint32_t(cp)) + ") is not a valid escaped character!");
        }
    }
}

// Reads from just behind an opening bracket to its closing one, or a whole document when no
// bracket stands before start. The flags say what the current token is: readingKey or
// readingValue, with inQuotes inside a string. tokenStart and tokenEnd delimit its text, unless an
// escape moved it to builder.
PropertyTree* Scanner::Body(size_t start, size_t& end, int depth) {
    end = start;
    const char opener = start >= 1 && start <= n_ ? text_[start - 1] : '\0';
    const bool isArray = opener == '[';
    const bool nested = depth > 0;
    uint32_t arrayIndex = 0;
    // An array begins as if a key "0" and its colon had already been read, so elements take the
    // same path as object values.
    std::string key = isArray ? "0" : "";  // empty: no key pending
    bool readingValue = isArray, readingKey = false, inQuotes = false, escapeNext = false,
         quotedValue = false;
    size_t tokenStart = npos, tokenEnd = npos;
    bool hasBuilder = false;  // only while the token holds an escape
    std::string builder;
    // Counts consumed characters, leaving out white space outside quotes. It tells a blank
    // document from one cut short, and it keeps the first character of a body from ending a value,
    // so [] closes without an element.
    size_t counted = 0;
    Pending& members = Level(depth);
    // A pass that gave up or failed leaves its members on the level, since Build clears them only
    // when it succeeds.
    members.Clear();

    size_t i = start;
    while (i < n_) {
        auto c = uint8_t(text_[i]);
        if (!inQuotes && !escapeNext) {
            if (size_t w = WhiteWidth(i)) {
                // White space behind a bare value ends it without becoming part of it: in [12 ,3]
                // the first token stays 12.
                if (readingValue && tokenStart != npos && tokenEnd == npos) tokenEnd = i;
                i += w;
                continue;
            }
        }
        ++counted;
        if (escapeNext) {
            // Escape returns the index of the last character it used, so one more step leads past
            // it.
            i = Escape(i, builder) + 1;
            escapeNext = false;
            continue;
        }
        if (c == '\\') {
            // At the first backslash the text read so far is copied to builder, and from there on
            // the token is assembled in it. For "ab\n" it starts as ab. Strings without an escape
            // are never copied here.
            if (!hasBuilder) {
                builder.clear();
                if (tokenStart != npos && tokenStart < i)
                    builder.assign(text_.data() + tokenStart, i - tokenStart);
                hasBuilder = true;
            }
            escapeNext = true;
            ++i;
            continue;
        }
        if (inQuotes && c != '"') {
            // The run up to the next quote or backslash; non-ASCII characters
            // are checked on the way.
            size_t j = i;
            while (j < n_) {
                j = PlainRunEnd(j);
                if (j >= n_) break;
                auto b = uint8_t(text_[j]);
                if (b == '"' || b == '\\') break;
                j += CharWidth(j);
            }
            if (hasBuilder) builder.append(text_.data() + i, j - i);
            // The byte at i was counted at the top of the loop, so only the rest of the run is
            // added.
            counted += j - i - 1;
            i = j;
            continue;
        }

        // A comma or closing bracket completes a pending value. The leaf is stored here, and the
        // switch below then deals with the character itself. After a nested object or array no
        // value is pending, so its comma adds no leaf.
        if (counted >= 2 && readingValue && (c == ',' || c == '}' || c == ']')) {
            std::string_view value;
            if (hasBuilder) {
                value = builder;
            } else {
                // In {"a":} nothing was read after the colon. An empty string does not end up
                // here, as its opening quote set tokenStart.
                if (tokenStart == npos)
                    Fail(i, std::string("Read a '") + char(c) +
                                "' character, but there is no value before it.");
                value = text_.substr(tokenStart, (tokenEnd != npos ? tokenEnd : i) - tokenStart);
            }
            JsonObjectType kind = JsonObjectType::String;
            // Only bare text is classified, so "12" in quotes stays a String. A bare word such as
            // hello is logged and kept as a String too.
            if (!quotedValue) {
                if (value == "true" || value == "false") {
                    kind = JsonObjectType::Boolean;
                } else if (value == "null") {
                    kind = JsonObjectType::Null;
                } else if (JsonUtility::IsValidJsonNumber(value)) {
                    kind = JsonObjectType::Number;
                } else {
                    Log::ErrorFormat(
                        "The value {0} is not a proper unescaped value in JSON. This will throw "
                        "exceptions in future updates",
                        value);
                }
            }
            // The leaf's text is made once, in place.
            members.leaves.emplace_back(KeyOf(key), MakeLeaf(value, kind));
            members.leafAt.push_back(i);
            key.clear();
            quotedValue = readingValue = hasBuilder = false;
            builder.clear();
            tokenStart = tokenEnd = npos;
        }

        switch (c) {
            case ':':
                // A second ':' after one key has no key before it either.
                if (key.empty() || readingValue)
                    Fail(i, "Read a ':' character, but there is no key before it.");
                readingValue = true;
                break;
            case '"':
                // A quote ends or begins a value when one is expected, ends a key that is being
                // read, and otherwise begins a key.
                if (readingValue) {
                    if (inQuotes) {
                        tokenEnd = i;
                        inQuotes = false;
                        quotedValue = true;
                    } else {
                        if (tokenStart != npos && !quotedValue)
                            Fail(i,
                                 "Read a '\"' character, but currently parsing unenquoted value, "
                                 "this is not allowed!");
                        tokenStart = i + 1;
                        tokenEnd = npos;
                        hasBuilder = false;
                        builder.clear();
                        inQuotes = true;
                    }
                } else if (readingKey) {
                    if (hasBuilder) {
                        key = std::move(builder);
                        builder.clear();
                        hasBuilder = false;
                    } else {
                        key.assign(text_.data() + tokenStart, i - tokenStart);
                    }
                    readingKey = inQuotes = false;
                    tokenStart = npos;
                } else {
                    readingKey = inQuotes = true;
                    tokenStart = i + 1;
                }
                break;
            case ',':
                // The next element's key is made here, so after the first comma it is "1". Twelve
                // characters suffice, as the largest uint32_t has ten digits. In an object the
                // comma needs no action.
                if (isArray) {
                    ++arrayIndex;
                    char digits[12];
                    auto r = std::to_chars(digits, digits + sizeof digits, arrayIndex);
                    key.assign(digits, r.ptr);
                    readingValue = true;
                }
                break;
            case '{':
            case '[': {
                // Tested before the call, which bounds the recursion on deeply nested text.
                if (depth >= JsonParser::MaxDepth)
                    Fail(i, "Nesting deeper than " + std::to_string(JsonParser::MaxDepth) +
                                " levels is not allowed.");
                size_t nestedEnd;
                auto inner = Body(i + 1, nestedEnd, depth + 1);
                i = nestedEnd;
                // At the top level no key is pending, so the nested body is the document itself.
                // It is returned with end at its closing bracket, and text behind that is not read
                // here.
                if (key.empty()) {
                    end = i;
                    return inner;
                }
                members.trees.emplace_back(KeyOf(key), NodeRef<PropertyTree>::Held(inner));
                members.treeAt.push_back(i);
                key.clear();
                readingValue = quotedValue = hasBuilder = false;
                builder.clear();
                tokenStart = tokenEnd = npos;
                break;
            }
            case ']':
            case '}': {
                // Outside every bracket (a document that lost its opening one).
                if (opener != '{' && opener != '[')
                    Fail(i, std::string("Read a '") + char(c) +
                                "' character, but there is no open bracket before it.");
                if ((c == ']' && opener == '{') || (c == '}' && opener == '['))
                    Fail(i, std::string("Read a '") + char(c) +
                                "' character, but the open bracket was '" + opener + "'.");
                end = i;
                auto* tree = arena_->Make<PropertyTree>(arena_);
                // Array indexes are unique by construction.
                Build(*tree, members, !isArray);
                if (c == ']') tree->HasSequentialLayout = true;
                return tree;
            }
            default: {
                // Checks the UTF-8 before the character is accepted or quoted in a message.
                size_t len = CharWidth(i);
                if (!readingKey && !readingValue)
                    Fail(i, "Read a '" + std::string(text_.substr(i, len)) +
                                "' character, but because currently not parsing neither key, nor "
                                "value, this is not allowed.");
                if (readingValue && tokenStart == npos) tokenStart = i;
                // The rest of a bare run (a number, true, false, null) at once.
                size_t j = i + len;
                while (j < n_ && BareByte(uint8_t(text_[j]))) ++j;
                // As with quoted runs, the first character has been counted already; len may add
                // more than one for a non-ASCII one.
                counted += j - i - 1;
                if (hasBuilder) builder.append(text_.data() + i, j - i);
                i = j;
                continue;
            }
        }
        ++i;
    }
    // The text ended inside this body; only a blank top level is a document.
    if (nested || counted > 0) Fail(n_, "The text ended before the document was complete.");
    end = n_;
    return arena_->Make<PropertyTree>(arena_);
}

// Expects i at the opening quote and leaves it one past the closing one. The result is a view into
// the document if the string has no escape, else into scratch, so the next escaped string read
// with the same scratch overwrites it.
std::string_view Scanner::StrictString(size_t& i, std::string& scratch) const {
    const size_t start = i + 1;
    size_t j = start, from = start;
    bool escaped = false;
    for (;;) {
        j = PlainRunEnd(j);
        if (j >= n_) throw GiveUp{};
        auto b = uint8_t(text_[j]);
        if (b == '"') break;
        if (b == '\\') {
            if (j + 1 >= n_) throw GiveUp{};
            if (!escaped) scratch.clear();
            escaped = true;
            // from is the first byte not yet copied. For "a\tb" this appends a, Escape adds the
            // tab and from moves to b, which is appended after the loop.
            scratch.append(text_.data() + from, j - from);
            j = from = Escape(j + 1, scratch) + 1;
            continue;
        }
        j += CharWidth(j);
    }
    i = j + 1;
    if (!escaped) return text_.substr(start, j - start);
    scratch.append(text_.data() + from, j - from);
    return scratch;
}

// Expects i at the opening bracket and leaves it at the closing one. It follows the grammar member
// by member, and a departure such as a key without quotes or a comma before the closing brace
// throws GiveUp.
PropertyTree* Scanner::StrictBody(size_t& i, bool isArray, int depth) {
    Pending& members = Level(depth);
    members.Clear();
    const char close = isArray ? ']' : '}';
    i = SkipAsciiWhite(i + 1);
    // Empty brackets are handled apart because the loop below starts by demanding a member.
    if (i < n_ && text_[i] == close) {
        auto* tree = arena_->Make<PropertyTree>(arena_);
        tree->HasSequentialLayout = isArray;
        return tree;
    }
    std::string scratch;
    std::string_view key;
    char digits[12];
    uint32_t index = 0;
    for (;;) {
        if (isArray) {
            auto r = std::to_chars(digits, digits + sizeof digits, index);
            key = std::string_view(digits, size_t(r.ptr - digits));
        } else {
            if (i >= n_ || text_[i] != '"') throw GiveUp{};
            key = StrictString(i, scratch);
            // Body takes an empty key to mean that none is pending, so such a document is left to
            // its rules.
            if (key.empty()) throw GiveUp{};
            i = SkipAsciiWhite(i);
            if (i >= n_ || text_[i] != ':') throw GiveUp{};
            i = SkipAsciiWhite(i + 1);
        }
        if (i >= n_) throw GiveUp{};
        // Made before the value is read: it may be a view into scratch, which
        // the value reuses.
        TableKey made = KeyOf(key);
        const char c = text_[i];
        if (c == '{' || c == '[') {
            if (depth >= JsonParser::MaxDepth) throw GiveUp{};
            auto* inner = StrictBody(i, c == '[', depth + 1);
            members.trees.emplace_back(std::move(made), NodeRef<PropertyTree>::Held(inner));
            // The nested call stopped at its closing bracket; this steps past it.
            ++i;
        } else if (c == '"') {
            std::string_view value = StrictString(i, scratch);
            members.leaves.emplace_back(std::move(made), MakeLeaf(value, JsonObjectType::String));
        } else {
            size_t j = i;
            while (j < n_ && BareByte(uint8_t(text_[j]))) ++j;
            std::string_view value = text_.substr(i, j - i);
            // The same classes as in Body, except that a bare word outside them ends the pass,
            // since it calls for a message.
            JsonObjectType kind;
            if (value == "true" || value == "false")
                kind = JsonObjectType::Boolean;
            else if (value == "null")
                kind = JsonObjectType::Null;
            else if (JsonUtility::IsValidJsonNumber(value))
                kind = JsonObjectType::Number;
            else
                throw GiveUp{};
            members.leaves.emplace_back(std::move(made), MakeLeaf(value, kind));
            i = j;
        }
        i = SkipAsciiWhite(i);
        if (i >= n_) throw GiveUp{};
        if (text_[i] == close) break;
        if (text_[i] != ',') throw GiveUp{};
        i = SkipAsciiWhite(i + 1);
        ++index;
    }
    auto* tree = arena_->Make<PropertyTree>(arena_);
    // No positions were recorded, and a repeated key throws GiveUp out of this call.
    Build(*tree, members, !isArray);
    tree->HasSequentialLayout = isArray;
    return tree;
}

PropertyTree* Scanner::Strict(size_t& end) {
    size_t i = SkipAsciiWhite(0);
    if (i >= n_ || (text_[i] != '{' && text_[i] != '[')) return nullptr;
    // Makes Duplicate give up instead of logging or failing. It is set back before returning,
    // because Body may run next on the same scanner.
    strict_ = true;
    // Bad escapes and invalid UTF-8 throw the format exception even here. It is dropped like
    // GiveUp, because Body meets the same text again and reports it.
    try {
        // The depth starts at 1 because Body reads the outermost bracket from a top level of 0;
        // both passes thus reach MaxDepth at the same nesting.
        PropertyTree* tree = StrictBody(i, text_[i] == '[', 1);
        strict_ = false;
        end = i;
        return tree;
    } catch (const GiveUp&) {
    } catch (const InvalidJsonFormatException&) {
    }
    strict_ = false;
    return nullptr;
}

}  // namespace

// Repeated keys are refused here. The start and end positions let a caller read a document that is
// embedded in a longer text.
std::shared_ptr<PropertyTree> JsonParser::ParseJsonToPropertyTree(std::string_view text,
                                                                  size_t start, size_t* end) {
    return Parse(text, start, end, DuplicateKeys::Refuse);
}

std::shared_ptr<PropertyTree> JsonParser::ParseJsonToPropertyTree(std::string_view text,
                                                                  DuplicateKeys duplicates) {
    return Parse(text, 0, nullptr, duplicates);
}

std::shared_ptr<PropertyTree> JsonParser::Parse(std::string_view text, size_t start, size_t* end,
                                                DuplicateKeys duplicates) {
    size_t last = start;
    std::shared_ptr<PropertyTree> tree;
    // With nothing to read the result is an empty tree without an arena, and end receives start
    // unchanged.
    if (start >= text.size()) {
        tree = std::make_shared<PropertyTree>();
    } else {
        // The document's nodes live as long as any reference into it.
        const size_t length = text.size() - start;
        auto arena = std::make_shared<detail::DocumentArena>(length);
        Scanner scanner(text, duplicates, arena.get());
        // Strict begins at the first byte of the text, so it is tried only when start is 0.
        PropertyTree* root = start == 0 ? scanner.Strict(last) : nullptr;
        if (!root) {
            // What the quick reader left is dropped with its arena.
            arena = std::make_shared<detail::DocumentArena>(length);
            scanner.UseArena(arena.get());
            root = scanner.Body(start, last, 0);
        }
        // This shared_ptr constructor points at root but shares ownership of the arena, so the
        // arena is freed with the last copy and root is never deleted by itself.
        tree = std::shared_ptr<PropertyTree>(std::move(arena), root);
    }
    if (end) *end = last;
    return tree;
}

namespace {
// About the size of the text, so the output grows once instead of by doubling.
size_t EstimateSize(const PropertyTree& tree, int depth) {
    // The length of the null that AppendTree writes at this depth.
    if (depth > PropertyTree::MaxDepth) return 4;
    // For {"a":"b"} the sum is 2 + 1 + 1 + 6 = 10, against 9 characters written. Escapes can make
    // the output longer than estimated, in which case the string simply grows.
    size_t n = 2;
    for (const auto& [key, property] : tree.Properties())
        n += key.size() + property->Value().size() + 6;
    for (const auto& [key, subtree] : tree.PropertyTrees())
        n += key.size() + 4 + EstimateSize(*subtree, depth + 1);
    return n;
}

void AppendTree(std::string& out, const PropertyTree& tree, int depth) {
    // The key has been written by now, so something must follow it; null keeps the output valid
    // JSON and stops the recursion.
    if (depth > PropertyTree::MaxDepth) {
        Log::Error("The property tree nests too deeply to be written; null is written instead.");
        out.append("null", 4);
        return;
    }
    const bool seq = tree.HasSequentialLayout;
    out.push_back(seq ? '[' : '{');
    bool first = true;
    // Writes what stands before a member: a comma for all but the first, and the key in objects
    // only. Both loops below share first, so the first subtree after a leaf gets its comma too.
    auto member = [&](std::string_view key) {
        if (!first) out.push_back(',');
        first = false;
        if (!seq) {
            out.push_back('"');
            JsonUtility::AppendEscaped(out, key);
            out.append("\":", 2);
        }
    };
    for (const auto& [key, property] : tree.Properties()) {
        member(key);
        const auto* json = AsJsonProperty(*property);
        const std::string_view value = json ? json->Text() : std::string_view(property->Value());
        // A leaf that is no JsonProperty does not say how it was written, so it goes out as a
        // string. With EnquoteValue off the text goes out bare and unescaped, which lets numbers,
        // true, false and null keep their form.
        if (!json || json->EnquoteValue) {
            out.push_back('"');
            JsonUtility::AppendEscaped(out, value);
            out.push_back('"');
        } else if (value.empty()) {
            out.append("null", 4);  // a bare leaf without text would be no JSON at all
        } else {
            out.append(value);
        }
    }
    for (const auto& [key, subtree] : tree.PropertyTrees()) {
        member(key);
        AppendTree(out, *subtree, depth + 1);
    }
    out.push_back(seq ? ']' : '}');
}
}  // namespace

// Adds to what out already holds and leaves reserving room to the caller.
void JsonParser::AppendJsonFromPropertyTree(std::string& out, const PropertyTree& tree) {
    AppendTree(out, tree, 0);
}

std::string JsonParser::GetJsonFromPropertyTree(const PropertyTree& tree) {
    std::string out;
    out.reserve(EstimateSize(tree, 0));
    AppendTree(out, tree, 0);
    return out;
}

}  // namespace Quorvane::Serialization::Json
