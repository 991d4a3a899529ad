#pragma once
// Caller identity for log categories: the namespace (dotted), type and method
// of the function that captured a std::source_location, parsed from GCC's
// function_name() on first use and cached per function-name pointer.
//
// C++ namespaces and class names mirror the platform's, so "void
// Quorvane::Assets::AssetsService::ClearCache() const" gives namespace
// "Quorvane.Assets", type "AssetsService", method "ClearCache". Lambdas report
// their enclosing method, function-local classes too; template arguments are
// dropped. A type nested in a type that is registered in rt::TypeRegistry
// (e.g. "Ns.Outer") takes its outer's namespace. Anonymous namespaces are
// skipped. A function outside any class cannot be told from a static member by
// its name: "Ns::Free()" reads as type "Ns"; code that logs is written in
// classes (static classes as structs). Constructors keep the C++ name ("A").
// Register types before the first lookup: results are cached.

#include <source_location>
#include <string>
#include <string_view>

namespace rt {

struct CallerInfo {
    std::string ns;      // dotted, empty for the global namespace
    std::string type;    // simple name, empty for a free function
    std::string method;  // empty for a lambda at class or namespace scope

    // "Ns.Type", or "Type" for the global namespace.
    std::string TypeFullName() const;
    friend bool operator==(const CallerInfo&, const CallerInfo&) = default;
};

// Parses one function_name() text (no cache).
CallerInfo ParseFunctionName(std::string_view functionName);

// Cached per function_name() pointer; the reference stays valid for the life
// of the process. Thread-safe.
const CallerInfo& CallerOf(const std::source_location& where);

}  // namespace rt
