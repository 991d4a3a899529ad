#pragma once
// Runs the SDK core over its platform services and the simulated device,
// with a preferences file of its own, and lets the device's answers arrive.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "ServicesTestSupport.h"
#include "android/Device.h"
#include "android/Java.h"
#include "android/JavaThread.h"
#include "android/Recorder.h"
#include "engine/core/HeadlessWorld.h"
#include "engine/platform/Application.h"
#include "engine/prefs/Prefs.h"
#include "sdk/core/Configuration/ConfigTools.h"
#include "sdk/core/Metadata/SystemLocaleProvider.h"
#include "sdk/core/Native/NativeDevice.h"
#include "sdk/core/Services/Core.h"
#include "sdk/core/Services/Startup.h"
#include "sdk/core/Threading/ThreadUtility.h"

namespace platformtest {

// The shipped configuration document.
std::string ShippedDocument();
// A document with the shipped service settings and the given extra nodes
// (JSON members, without the outer braces).
std::string DocumentWith(const std::string& nodes);

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the core the way the program does; `settle` lets the device's
    // answers and what they start arrive before returning.
    void Start(std::optional<std::string> json = std::nullopt, bool settle = true,
               std::set<std::string> modules = {"Core", "Privacy", "Metadata", "AdvertisingId",
                                                "Firebase"});
    // Ends the core and the device state as a process exit would; the
    // preferences file stays.
    void Exit();
    void Settle() { Quorvane::Native::NativeDevice::Settle(5000); }
    // Fast device answers for tests.
    static void QuickDevice();

    engine::HeadlessWorld world;
    std::filesystem::path folder;
    std::filesystem::path prefsFile;
    bool started = false;
};

}  // namespace platformtest
