#pragma once
// Whether an app is installed, through the current activity's package
// manager. Global namespace, as the facade's child component.

#include <string>

#include "engine/core/Behaviour.h"

class WhitelistMechanism : public engine::Behaviour {
public:
    // The one the facade made; null before.
    static WhitelistMechanism* instance();
    void Initialize();
    void OnDestroy() override;

    // A launch intent exists for the package; any Java error gives false.
    bool HasApp(const std::string& packageName);
    // One of the social network's four apps, tested in a fixed order.
    bool IsFbInstalled();
};
