// Each test process makes the SDK's logger before its first test. Its
// creation reads the configuration document once, and what that logs (such
// as a missing document) must not land in a test's captured log; the
// document it read is forgotten again, so each test loads the one it sets up.

#include <gtest/gtest.h>

#include "sdk/core/Configuration/ConfigTools.h"
#include "sdk/core/Log.h"

namespace {

class LoggerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // A death test's child starts bare: it may be the one that makes it.
        if (!GTEST_FLAG_GET(internal_run_death_test).empty()) return;
        Quorvane::Log::CanDisplayLog(0, Quorvane::FilteredLogger::Severity::Info);
        Quorvane::ConfigTools::ResetConfigCache();
    }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new LoggerEnvironment);

}  // namespace
