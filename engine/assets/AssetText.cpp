/*
 * Reads an asset file into memory and turns its text into YAML nodes, refusing what breaks the
 * limits. ReadAssetText checks the kind and size of the file before and after opening it, and
 * reports failure as a reason string. ParseYaml runs two passes over the text: Inspector follows
 * the parser's events and throws on the first broken rule, and only then does YAML::Load build the
 * nodes. Both the parser's errors and the Inspector's reach the caller as AssetError with lines
 * and columns counted from 1.
 */
#include "engine/assets/AssetText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <yaml-cpp/eventhandler.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <unordered_set>
#include <vector>

#include "engine/assets/AssetError.h"

namespace engine {
namespace {

// IsNotFound compares against this very text, so a missing file must be reported with this
// constant and no other reason may read the same.
constexpr const char* kNotFound = "not found";

std::string ErrnoReason(int err) {
    switch (err) {
        case ENOENT:
            return kNotFound;
        case EACCES:
        case EPERM:
            return "permission denied";
        case ENOTDIR:
            return "a part of its path is not a folder";
        case ELOOP:
            return "too many symbolic links";
        default:
            return std::strerror(err);
    }
}

std::string KindReason(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder, not a file";
    if (S_ISFIFO(mode)) return "it is a FIFO, not a file";
    if (S_ISSOCK(mode)) return "it is a socket, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
    return "it is not a regular file";
}

std::string TooLarge(uint64_t bytes) {
    // The shift by 20 turns bytes into MiB: 8388608 becomes 8.
    return "it is " + std::to_string(bytes) + " bytes, more than the " +
           std::to_string(AssetLimits::kMaxFileBytes >> 20) + " MiB a file may have";
}

// Closes the descriptor on every return path of ReadAssetText; -1 means none is open.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Line and column (from 1) of a byte offset.
std::pair<int, int> Position(std::string_view text, size_t offset) {
    int line = 1, column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

bool HasWideBom(std::string_view t) {
    auto starts = [&](std::string_view p) { return t.substr(0, p.size()) == p; };
    using namespace std::string_view_literals;
    // The sv suffix keeps the leading NUL bytes of the last mark, which a plain C string would end
    // at. The two-byte FF FE also matches the little-endian UTF-32 mark, which starts with it.
    return starts("\xFE\xFF"sv) || starts("\xFF\xFE"sv) || starts("\0\0\xFE\xFF"sv);
}

// Walks the parser's events before any node is built, so a file that is too
// large in shape, has a key twice or holds a second document is refused with
// its line while memory stays small.
class Inspector : public YAML::EventHandler {
public:
    Inspector(std::string_view text, const std::string& file, bool utf8)
        : text_(text), file_(file), utf8_(utf8) {}

    void OnDocumentStart(const YAML::Mark& m) override {
        // Refused here because YAML::Load reads the first document only and would silently ignore
        // the rest.
        if (++documents_ > 1)
            Fail(m, "the file holds a second YAML document ('---'); a file is one document");
    }
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark& m, YAML::anchor_t) override {
        // The leading NUL keeps a null key apart from a quoted "~" key, while two null keys, such
        // as '~' and 'null', still clash. The message shows it as ~.
        if (BeginNode(m)) Key(m, std::string_view("\0~", 2), "~");
    }
    // An alias counts as one node and must still pass through BeginNode, or the key and value
    // turns of the enclosing mapping would slip by one.
    void OnAlias(const YAML::Mark& m, YAML::anchor_t) override { BeginNode(m); }
    void OnScalar(const YAML::Mark& m, const std::string& tag, YAML::anchor_t,
                  const std::string& value) override {
        CheckTag(m, tag);
        if (value.size() > AssetLimits::kMaxScalarBytes)
            Fail(m, "a value of " + std::to_string(value.size()) + " bytes; values are at most " +
                        std::to_string(AssetLimits::kMaxScalarBytes >> 10) + " KiB");
        // The parser gives untagged scalars that are not plain the tag "!", so quoted values are
        // checked here and plain ones, tagged "?", are not.
        if (tag == "!") CheckClosed(m);
        if (BeginNode(m)) Key(m, value, value);
    }
    void OnSequenceStart(const YAML::Mark& m, const std::string& tag, YAML::anchor_t,
                         YAML::EmitterStyle::value) override {
        Open(m, tag, false);
    }
    void OnSequenceEnd() override { stack_.pop_back(); }
    void OnMapStart(const YAML::Mark& m, const std::string& tag, YAML::anchor_t,
                    YAML::EmitterStyle::value) override {
        Open(m, tag, true);
    }
    void OnMapEnd() override { stack_.pop_back(); }

private:
    // One open list or mapping. expectKey tells whether the next node in a mapping is a key; a
    // list uses neither it nor keys.
    struct Frame {
        bool map = false;
        bool expectKey = true;
        size_t entries = 0;
        std::unordered_set<std::string> keys;
    };

    [[noreturn]] void Fail(const YAML::Mark& m, const std::string& reason) const {
        // The parser counts from 0 and marks an unknown place with -1, so 0 here means unknown.
        throw AssetError(file_, m.line >= 0 ? m.line + 1 : 0, m.column >= 0 ? m.column + 1 : 0,
                         reason);
    }

    // Counts a node; true when it is a key of the enclosing mapping.
    bool BeginNode(const YAML::Mark& m) {
        if (++nodes_ > AssetLimits::kMaxNodes)
            Fail(m,
                 "the file holds more than " + std::to_string(AssetLimits::kMaxNodes) + " values");
        if (stack_.empty()) return false;
        Frame& f = stack_.back();
        const bool key = f.map && f.expectKey;
        // Keys and values arrive as alternating events, so each direct child of a mapping flips
        // the turn.
        if (f.map) f.expectKey = !f.expectKey;
        // A list counts every item but a mapping only its keys: three pairs are 3 entries here and
        // 6 towards kMaxNodes.
        if ((!f.map || key) && ++f.entries > AssetLimits::kMaxListLength)
            Fail(m, std::string(f.map ? "a mapping" : "a list") + " holds more than " +
                        std::to_string(AssetLimits::kMaxListLength) + " entries");
        return key;
    }

    void Key(const YAML::Mark& m, std::string_view key, std::string_view shown) {
        // Needs an open mapping, which holds because BeginNode returned true. Keys compare by
        // their scalar text alone, so 1 and "1" are the same key.
        if (!stack_.back().keys.emplace(key).second)
            Fail(m, "key " + Echo(shown) + " is given twice");
    }

    void Open(const YAML::Mark& m, const std::string& tag, bool map) {
        CheckTag(m, tag);
        // Runs before the push, so the new list or mapping counts as a child of the one around it.
        // The result is dropped: a list or mapping used as a key is not compared for duplicates.
        BeginNode(m);
        // The check comes before the push, so 256 levels may be open and the 257th is refused.
        if (int(stack_.size()) >= AssetLimits::kMaxNesting)
            Fail(m, "values are nested too deeply (more than " +
                        std::to_string(AssetLimits::kMaxNesting) + " levels)");
        stack_.emplace_back();
        stack_.back().map = map;
    }

    // Only YAML's own tags: a file names its types with 'type:', never a tag.
    void CheckTag(const YAML::Mark& m, const std::string& tag) const {
        if (tag.empty() || tag == "?" || tag == "!" || tag.rfind("tag:yaml.org,2002:", 0) == 0)
            return;
        Fail(m, "tag " + Echo(tag) + " is not allowed; types are named with 'type:'");
    }

    // A quote left open runs to the end of the file, which the parser takes
    // as a value; say where it starts instead.
    void CheckClosed(const YAML::Mark& m) const {
        // The parser turns wide encodings into UTF-8, so its positions index text_ only when the
        // file was not wide to begin with.
        if (!utf8_ || m.pos < 0) return;
        size_t i = size_t(m.pos);
        // Skip an anchor or tag before the value.
        while (i < text_.size() && (text_[i] == '&' || text_[i] == '!')) {
            while (i < text_.size() && text_[i] != ' ' && text_[i] != '\t' && text_[i] != '\n') ++i;
            while (i < text_.size() && (text_[i] == ' ' || text_[i] == '\t')) ++i;
        }
        // Block scalars also carry the "!" tag but have no closing quote, so they end here.
        if (i >= text_.size() || (text_[i] != '"' && text_[i] != '\'')) return;
        const char quote = text_[i];
        for (++i; i < text_.size(); ++i) {
            // In double quotes a backslash takes the next character with it, so the \" in "a\"b"
            // does not close the value.
            if (quote == '"' && text_[i] == '\\') {
                ++i;
            } else if (text_[i] == quote) {
                // In single quotes a doubled quote stands for one quote, as in 'it''s', so both
                // are stepped over and the scan goes on.
                if (quote == '\'' && i + 1 < text_.size() && text_[i + 1] == '\'') {
                    ++i;
                    continue;
                }
                return;
            }
        }
        Fail(m, std::string("a ") + (quote == '"' ? "double" : "single") +
                    "-quoted value is never closed");
    }

    std::string_view text_;
    const std::string& file_;
    bool utf8_;
    int documents_ = 0;
    size_t nodes_ = 0;
    std::vector<Frame> stack_;
};

}  // namespace

bool IsNotFound(const std::string& reason) {
    return reason == kNotFound;
}

std::optional<std::string> ReadAssetText(const std::filesystem::path& file, std::string& reason) {
    struct stat st {};
    // lstat looks at the link itself, so a missing name and a link whose target is missing get
    // different reasons.
    if (::lstat(file.c_str(), &st) != 0) {
        reason = ErrnoReason(errno);
        return std::nullopt;
    }
    // Replaces st with the target's details, so the checks below judge the file the link leads to.
    // A dangling link is not reported as not found, which keeps Assets::Load from trying another
    // name.
    if (S_ISLNK(st.st_mode) && ::stat(file.c_str(), &st) != 0) {
        reason = errno == ENOENT ? "it is a symbolic link to nothing" : ErrnoReason(errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = KindReason(st.st_mode);
        return std::nullopt;
    }
    // Refuses a large file before it is opened; the read loop checks again, as the file may grow
    // meanwhile.
    if (uint64_t(st.st_size) > AssetLimits::kMaxFileBytes) {
        reason = TooLarge(uint64_t(st.st_size));
        return std::nullopt;
    }
    // Non-blocking, so a file swapped for a FIFO meanwhile cannot hang the open.
    Fd fd{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (fd.fd < 0) {
        reason = ErrnoReason(errno);
        return std::nullopt;
    }
    // Checks the opened file itself, since the path may lead to something else by now.
    if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = KindReason(st.st_mode);
        return std::nullopt;
    }
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.fd, buf, sizeof buf);
        if (n < 0) {
            // A signal cut the read short before any data came, so it is simply tried again.
            if (errno == EINTR) continue;
            reason = ErrnoReason(errno);
            return std::nullopt;
        }
        if (n == 0) break;
        // Tested before the append, so text never holds more than kMaxFileBytes.
        if (text.size() + size_t(n) > AssetLimits::kMaxFileBytes) {
            reason = TooLarge(text.size() + size_t(n));
            return std::nullopt;
        }
        text.append(buf, size_t(n));
    }
    return text;
}

namespace detail {

YAML::Node ParseYaml(std::string_view text, const std::string& file) {
    // Repeated here because text may come from a caller that did not use ReadAssetText.
    if (text.size() > AssetLimits::kMaxFileBytes)
        throw AssetError(file, 0, 0, TooLarge(text.size()));
    const bool utf8 = !HasWideBom(text);
    if (utf8) {
        // Wide encodings hold zero bytes for ordinary letters, so only text without a wide mark is
        // searched for NUL.
        if (size_t nul = text.find('\0'); nul != std::string_view::npos) {
            auto [line, column] = Position(text, nul);
            throw AssetError(file, line, column, "the file holds a NUL byte; it is not text");
        }
    }
    // The view need not end in NUL, and both passes take a std::string, so they share this one
    // copy.
    const std::string owned(text);
    try {
        {
            std::istringstream in(owned);
            YAML::Parser parser(in);
            Inspector inspector(text, file, utf8);
            // Goes on until no document is left, which is how a second one is noticed. The
            // Inspector throws AssetError, which the catch below does not match, so it leaves
            // unchanged.
            while (parser.HandleNextDocument(inspector)) {
            }
        }
        // Empty text passes the Inspector and yields a null node, so callers must check the kind
        // of the root.
        return YAML::Load(owned);
    } catch (const YAML::Exception& e) {
        int line = e.mark.line >= 0 ? e.mark.line + 1 : 0;
        int column = e.mark.column >= 0 ? e.mark.column + 1 : 0;
        throw AssetError(file, line, column, "invalid YAML: " + e.msg);
    }
}

}  // namespace detail
}  // namespace engine
