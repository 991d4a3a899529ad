#pragma once
// Registry metadata with which a service declares how it is chosen, how it is
// found and what it depends on. Attach them with TypeBuilder::Attribute when
// registering the type; a former full name is the registry's Former().

#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/core/TypeRegistry.h"

namespace Quorvane {

// On a service interface: the implementation class is named by the string at
// TypeKey (a path in the configuration document); DefaultType when empty.
struct ServiceTypeKeyAttribute {
    std::string TypeKey;
    std::string DefaultType;
};

// On an interface: the one under which a discovered service class is known.
struct ServiceIdentifyingTypeAttribute {};

// On a service class or interface: whether a failure of the service fails
// the whole core start. Without the attribute it does not.
struct ServiceInitializationConfigurationAttribute {
    bool FailCoreInitializationOnServiceInitializationFail = false;
};

namespace detail {
// The four dependency attributes hold type full names, so that a renamed
// type keeps matching through its former names.
struct ServiceTypeNames {
    std::vector<std::string> names;

    ServiceTypeNames() = default;
    ServiceTypeNames(std::vector<std::string> typeNames) : names(std::move(typeNames)) {}
    ServiceTypeNames(std::initializer_list<const char*> typeNames) {
        for (const char* n : typeNames) names.emplace_back(n);
    }
    ServiceTypeNames(std::initializer_list<const rt::TypeInfo*> types) {
        for (const rt::TypeInfo* t : types) names.push_back(t ? t->fullName : std::string());
    }
};
}  // namespace detail

// Each named type must be provided by exactly one service; this service is
// initialised after them. Declared empty, it depends on nothing.
struct RequiredServicesAttribute : detail::ServiceTypeNames {
    using ServiceTypeNames::ServiceTypeNames;
    const std::vector<std::string>& RequiredServicesTypeNames() const { return names; }
};

// Services initialised before this one when present; their absence is no error.
struct InitializeAfterServicesAttribute : detail::ServiceTypeNames {
    using ServiceTypeNames::ServiceTypeNames;
    const std::vector<std::string>& ServicesTypeNames() const { return names; }
};

// Obsolete twins, read only when the current attribute is absent.
struct RequiredModulesAttribute : detail::ServiceTypeNames {
    using ServiceTypeNames::ServiceTypeNames;
    const std::vector<std::string>& RequiredModulesTypeNames() const { return names; }
};
struct InitializeAfterModulesAttribute : detail::ServiceTypeNames {
    using ServiceTypeNames::ServiceTypeNames;
    const std::vector<std::string>& ModulesTypeNames() const { return names; }
};

}  // namespace Quorvane
