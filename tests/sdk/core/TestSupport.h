#pragma once
// Shared helpers for the SDK core tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/Debug.h"
#include "sdk/core/Exceptions.h"
#include "sdk/core/PropertyTree.h"
#include "sdk/core/RegisterCoreTypes.h"

namespace sdktest {

// Sets the Exceptions gate for one test and restores "log only" afterwards.
class ExceptionsMode {
public:
    explicit ExceptionsMode(bool throwing) {
        auto diagnostics = std::make_shared<Quorvane::PropertyTree>();
        diagnostics->AddProperty("throwExceptions", throwing ? "true" : "false");
        Quorvane::Exceptions::Initialize(diagnostics);
    }
    ~ExceptionsMode() {
        auto diagnostics = std::make_shared<Quorvane::PropertyTree>();
        diagnostics->AddProperty("throwExceptions", "false");
        Quorvane::Exceptions::Initialize(diagnostics);
    }
};

inline void EnsureCoreTypes() {
    Quorvane::RegisterCoreTypes();
}

}  // namespace sdktest
