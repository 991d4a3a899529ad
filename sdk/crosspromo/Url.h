#pragma once
// The few URL operations cross-promotion needs.

#include <optional>
#include <string>

namespace Quorvane::CrossPromo {

struct UrlParts {
    std::string scheme;     // lower case
    std::string authority;  // host[:port], as written
    std::string host;       // lower case
    std::string path;       // from the first "/" after the authority
    std::string query;      // with its leading "?", or empty
};

// Null for text that is no absolute URL with a host.
std::optional<UrlParts> ParseUrl(const std::string& url);
// The same scheme, host and port with the path replaced (a path of the base
// is not kept); null when the base is no URL.
std::optional<std::string> ReplacePath(const std::string& base, const std::string& path);
// What may be handed to the system to open: web addresses and store pages.
bool IsOpenableUrl(const std::string& url);
// Whether a request there stays on this machine.
bool IsLoopbackUrl(const std::string& url);

}  // namespace Quorvane::CrossPromo
