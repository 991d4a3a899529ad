/*
 * Finds out whether a package can be launched by going from the current activity to its package
 * manager and asking for a launch intent. Initialize makes an instance the shared one, and
 * OnDestroy gives that place up.
 */
#include "sdk/ads/WhitelistMechanism.h"

#include "android/Classes.h"
#include "android/Java.h"
#include "engine/core/Ref.h"

namespace {
engine::Ref<WhitelistMechanism>& Current() {
    static engine::Ref<WhitelistMechanism> current;
    return current;
}
}  // namespace

WhitelistMechanism* WhitelistMechanism::instance() { return Current().Get(); }

void WhitelistMechanism::Initialize() { Current() = engine::Ref<WhitelistMechanism>(this); }

void WhitelistMechanism::OnDestroy() {
    // An instance that a later Initialize replaced must not clear its successor.
    if (Current().Get() == this) Current().Reset();
}

bool WhitelistMechanism::HasApp(const std::string& packageName) {
    try {
        auto activity = android::Bridge::GetStatic(android::names::EnginePlayer, "currentActivity");
        auto* a = std::get_if<android::ObjectRef>(&activity);
        // The result may hold another type or a null reference; either ends the search with false.
        if (!a || !*a) return false;
        auto manager = android::Bridge::Call(*a, "getPackageManager", {});
        auto* m = std::get_if<android::ObjectRef>(&manager);
        if (!m || !*m) return false;
        auto intent = android::Bridge::Call(*m, "getLaunchIntentForPackage", {packageName});
        auto* i = std::get_if<android::ObjectRef>(&intent);
        // An installed package that has no launch intent also gives false.
        return i && *i;
    } catch (const std::exception&) {
        return false;
    }
}

bool WhitelistMechanism::IsFbInstalled() {
    for (const char* package :
         {"com.facebook.orca", "com.facebook.mlite", "com.facebook.lite", "com.facebook.katana"})
        if (HasApp(package)) return true;
    return false;
}
