#include "runtime/core/CallerInfo.h"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "runtime/core/TypeRegistry.h"

namespace rt {

std::string CallerInfo::TypeFullName() const {
    if (ns.empty()) return type;
    if (type.empty()) return ns;
    return ns + "." + type;
}

namespace {

bool IsIdentChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Position of the '(' that opens the parameter list: the one matching the last
// ')'. npos when there is none (a lambda at class scope).
size_t ParamListStart(std::string_view s) {
    size_t close = s.rfind(')');
    if (close == std::string_view::npos) return close;
    int depth = 0;
    for (size_t i = close + 1; i-- > 0;) {
        if (s[i] == ')') ++depth;
        if (s[i] == '(' && --depth == 0) return i;
    }
    return std::string_view::npos;
}

// Start of "operator..." when the name is an operator, else npos.
size_t OperatorStart(std::string_view head) {
    for (size_t p = head.rfind("operator"); p != std::string_view::npos;
         p = p == 0 ? std::string_view::npos : head.rfind("operator", p - 1)) {
        bool startOk = p == 0 || head[p - 1] == ' ' || head[p - 1] == ':';
        size_t after = p + 8;
        bool endOk = after >= head.size() || !IsIdentChar(head[after]);
        if (startOk && endOk) return p;
    }
    return std::string_view::npos;
}

// Index of the first character of the qualified name that ends at `end`:
// after the last space outside brackets (which ends the return type).
size_t NameStart(std::string_view s, size_t end) {
    int depth = 0;
    for (size_t i = end; i-- > 0;) {
        char c = s[i];
        if (c == '>' || c == ')' || c == ']')
            ++depth;
        else if (c == '<' || c == '(' || c == '[')
            --depth;
        else if (c == ' ' && depth == 0)
            return i + 1;
    }
    return 0;
}

std::string StripTemplateArgs(std::string_view s) {
    std::string out;
    int depth = 0;
    for (char c : s) {
        if (c == '<')
            ++depth;
        else if (c == '>' && depth > 0)
            --depth;
        else if (depth == 0)
            out += c;
    }
    return out;
}

// Splits at "::" outside parentheses.
std::vector<std::string> SplitScopes(std::string_view s) {
    std::vector<std::string> parts;
    std::string cur;
    int depth = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (depth == 0 && c == ':' && i + 1 < s.size() && s[i + 1] == ':') {
            parts.push_back(std::move(cur));
            cur.clear();
            ++i;
            continue;
        }
        cur += c;
    }
    parts.push_back(std::move(cur));
    return parts;
}

std::string Join(const std::vector<std::string>& parts, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        if (i) out += '.';
        out += parts[i];
    }
    return out;
}

}  // namespace

CallerInfo ParseFunctionName(std::string_view s) {
    if (auto p = s.find(" [with "); p != std::string_view::npos) s = s.substr(0, p);
    bool scopeLambda = false;
    if (s.substr(0, 7) == "<lambda") return {};
    if (auto p = s.find("::<lambda"); p != std::string_view::npos) {
        s = s.substr(0, p);
        scopeLambda = ParamListStart(s) == std::string_view::npos;
    }

    // The name ends where the parameter list starts; what follows it are
    // qualifiers (const, &, &&), what precedes the name is the return type.
    size_t params = scopeLambda ? s.size() : ParamListStart(s);
    if (params == std::string_view::npos) params = s.size();
    std::string_view head = s.substr(0, params);

    std::string qualifier;  // the scopes, "Ns::Type::"
    std::string method;
    if (size_t op = OperatorStart(head); op != std::string_view::npos) {
        method = std::string(head.substr(op));
        size_t start = NameStart(head, op);
        qualifier = StripTemplateArgs(head.substr(start, op - start));
    } else {
        qualifier = StripTemplateArgs(head.substr(NameStart(head, head.size())));
    }

    std::vector<std::string> parts = SplitScopes(qualifier);
    if (method.empty() && !scopeLambda) {
        method = std::move(parts.back());
        parts.pop_back();
    } else if (!parts.empty() && parts.back().empty()) {
        parts.pop_back();  // the empty piece after a trailing "::"
    }

    // A function-local class reports its enclosing function, as a lambda does.
    for (size_t i = 0; i < parts.size(); ++i) {
        if (auto paren = parts[i].find('('); paren != std::string::npos) {
            method = parts[i].substr(0, paren);
            parts.resize(i);
            scopeLambda = false;
            break;
        }
    }
    std::erase_if(parts, [](const std::string& p) {
        return p.empty() || p == "{anonymous}" || p == "(anonymous namespace)";
    });

    CallerInfo info;
    info.method = std::move(method);
    if (parts.empty()) return info;
    info.type = std::move(parts.back());
    parts.pop_back();

    // A nested type takes the namespace of its outermost registered type.
    size_t nsCount = parts.size();
    auto& registry = TypeRegistry::Instance();
    for (size_t k = 1; k <= parts.size(); ++k) {
        if (registry.Find(Join(parts, k))) {
            nsCount = k - 1;
            break;
        }
    }
    info.ns = Join(parts, nsCount);
    return info;
}

const CallerInfo& CallerOf(const std::source_location& where) {
    static std::shared_mutex mutex;
    static std::unordered_map<const char*, std::unique_ptr<CallerInfo>> cache;
    const char* key = where.function_name();
    {
        std::shared_lock lock(mutex);
        if (auto it = cache.find(key); it != cache.end()) return *it->second;
    }
    auto parsed = std::make_unique<CallerInfo>(ParseFunctionName(key));
    std::unique_lock lock(mutex);
    auto [it, inserted] = cache.try_emplace(key, std::move(parsed));
    return *it->second;
}

}  // namespace rt
