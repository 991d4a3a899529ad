/*
 * Confines relative paths to a root folder and reads and writes whole files. SafeJoin checks the
 * text of the path first and then the links on disk. WriteFileAtomic goes through a temporary
 * file, flush and rename, removing the temporary file when a later step fails.
 */
#include "engine/platform/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace engine {
namespace {

// Compares whole components, so "/data" does not contain "/database".
bool IsWithin(const fs::path& root, const fs::path& p) {
    auto r = root.begin();
    auto q = p.begin();
    for (; r != root.end(); ++r, ++q) {
        if (r->empty()) continue;  // a trailing separator
        if (q == p.end() || *r != *q) return false;
    }
    return true;
}

}  // namespace

std::optional<fs::path> SafeJoin(const fs::path& root, std::string_view relative) {
    // The system calls would end the path at the NUL, so the file opened would not be the one
    // checked.
    if (relative.find('\0') != std::string_view::npos) return std::nullopt;
    fs::path rel{std::string(relative)};
    if (rel.has_root_path()) return std::nullopt;
    // Depth below the root: "a/../b" goes 1, 0, 1 and passes, while "a/../../b" reaches -1 and is
    // refused.
    int depth = 0;
    for (const auto& part : rel) {
        if (part == "..") {
            if (--depth < 0) return std::nullopt;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
    }
    fs::path joined = (root / rel).lexically_normal();
    // Links inside the root may still point elsewhere: compare the resolved forms.
    std::error_code ec1, ec2;
    // Resolves the part that exists and keeps the rest, so a file still to be created can be
    // checked too.
    fs::path realRoot = fs::weakly_canonical(root, ec1);
    fs::path realJoined = fs::weakly_canonical(joined, ec2);
    if (ec1 || ec2 || !IsWithin(realRoot, realJoined)) return std::nullopt;
    return joined;
}

bool WriteFileAtomic(const fs::path& file, std::string_view bytes, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what + " '" + file.string() + "': " + std::strerror(errno);
        return false;
    };
    std::error_code ec;
    fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
    fs::create_directories(dir, ec);
    static std::atomic<unsigned> counter{0};
    // It sits in the target's folder because a rename is atomic only within one file system.
    // Process id and counter keep concurrent writers apart.
    fs::path temp = dir / ("." + file.filename().string() + ".tmp-" + std::to_string(::getpid()) +
                           "-" + std::to_string(counter++));
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return fail("cannot create a temporary file for");
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            // close and unlink may change errno, which fail turns into the message.
            int saved = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            errno = saved;
            return fail("cannot write");
        }
        p += n;
        left -= size_t(n);
    }
    bool flushed = ::fsync(fd) == 0;
    int saved = errno;
    bool closed = ::close(fd) == 0;
    if (!flushed || !closed) {
        // When the flush worked, the failure came from close, so its errno is the one to report.
        if (flushed) saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        return fail("cannot flush");
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        return fail("cannot replace");
    }
    // The rename itself must reach the disk too.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

std::optional<std::string> ReadFile(const fs::path& file) {
    std::error_code ec;
    // A missing file or a folder gives nullopt; an empty file gives an empty string.
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(s).str();
}

}  // namespace engine
