#pragma once
// Registration helpers for variable and listener kinds, shared with the
// game's own kinds. The generic bases are not registered under names of their
// own: each kind carries its base's fields.

#include <string>

#include "engine/assets/DataAsset.h"
#include "engine/core/RegisterTypes.h"
#include "runtime/core/TypeRegistry.h"

namespace Gearkit::Variables {

template <class TVariable>
rt::TypeBuilder<TVariable> RegisterVariableKind(std::string fullName) {
    return rt::TypeRegistry::Instance()
        .Register<TVariable>(std::move(fullName), "Gearkit")
        .template Base<engine::DataAsset>()
        .Field("value", &TVariable::value)
        .Field("defaultValue", &TVariable::defaultValue)
        .Field("prefKey", &TVariable::prefKey);
}

template <class TListener>
rt::TypeBuilder<TListener> RegisterVariableListenerKind(std::string fullName) {
    return engine::RegisterComponent<TListener>(std::move(fullName), "Gearkit")
        .template Base<engine::Behaviour>()
        .Field("variable", &TListener::variable)
        .Field("Response", &TListener::Response);
}

}  // namespace Gearkit::Variables
