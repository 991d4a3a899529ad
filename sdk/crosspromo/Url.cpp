/*
 * Splits absolute URLs into parts and answers three questions from them. ParseUrl does the work;
 * ReplacePath, IsOpenableUrl and IsLoopbackUrl call it, so they share its refusals. Nothing is
 * percent-decoded, and no state is kept between calls.
 */
#include "sdk/crosspromo/Url.h"

#include <algorithm>
#include <cctype>

namespace Quorvane::CrossPromo {

namespace {
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
// The cast keeps bytes from 0x80 up, such as UTF-8 text, from comparing as negative and being
// taken for control characters.
bool HasControlOrSpace(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F;
    });
}
}  // namespace

std::optional<UrlParts> ParseUrl(const std::string& url) {
    if (HasControlOrSpace(url)) return std::nullopt;
    auto colon = url.find("://");
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    UrlParts p;
    p.scheme = Lower(url.substr(0, colon));
    if (!std::all_of(p.scheme.begin(), p.scheme.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        }))
        return std::nullopt;
    size_t start = colon + 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos) end = url.size();
    p.authority = url.substr(start, end - start);
    std::string hostPort = p.authority;
    if (auto at = hostPort.rfind('@'); at != std::string::npos) hostPort = hostPort.substr(at + 1);
    // A bracketed IPv6 host has colons of its own, so cutting at the first colon would leave "["
    // of "[::1]:80".
    if (!hostPort.empty() && hostPort[0] == '[') {
        auto close = hostPort.find(']');
        if (close == std::string::npos) return std::nullopt;
        p.host = hostPort.substr(0, close + 1);
    } else {
        p.host = hostPort.substr(0, hostPort.find(':'));
    }
    p.host = Lower(p.host);
    if (p.host.empty()) return std::nullopt;
    // Cut the fragment first, so a "?" inside it is not taken for the query.
    size_t fragment = url.find('#', end);
    std::string rest = url.substr(end, fragment == std::string::npos ? std::string::npos : fragment - end);
    auto q = rest.find('?');
    p.path = rest.substr(0, q);
    if (q != std::string::npos) p.query = rest.substr(q);
    return p;
}

// Pass the path without a leading slash, since one is added here.
std::optional<std::string> ReplacePath(const std::string& base, const std::string& path) {
    auto p = ParseUrl(base);
    if (!p) return std::nullopt;
    return p->scheme + "://" + p->authority + "/" + path;
}

bool IsOpenableUrl(const std::string& url) {
    if (HasControlOrSpace(url) || url.empty()) return false;
    std::string lower = Lower(url);
    // Store links are accepted by prefix alone, before the parser can ask for a host.
    if (lower.rfind("market://", 0) == 0) return true;
    auto p = ParseUrl(url);
    return p && (p->scheme == "http" || p->scheme == "https");
}

bool IsLoopbackUrl(const std::string& url) {
    auto p = ParseUrl(url);
    if (!p) return false;
    return p->host == "127.0.0.1" || p->host == "localhost" || p->host == "[::1]";
}

}  // namespace Quorvane::CrossPromo
