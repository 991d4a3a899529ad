#pragma once
// Base of the on-screen controls (a touch stick): a derived control names
// an input control path such as "<Gamepad>/leftStick" and writes values to
// it, which actions bound to that path read like a real device's. The
// control goes back to its default value when the component is disabled.

#include <glm/vec2.hpp>
#include <string>

#include "engine/core/Object.h"

namespace engine {

class OnScreenControl : public Behaviour {
public:
    std::string ControlPath() const { return ControlPathInternal(); }
    void SetControlPath(std::string path);
    // The value last written (zero before any).
    glm::vec2 LastSentValue() const { return lastSent_; }

    void OnDisable() override;

protected:
    // Where the derived control keeps its path.
    virtual std::string ControlPathInternal() const = 0;
    virtual void SetControlPathInternal(std::string path) = 0;

    // Queued for the next input update; an empty path writes nothing.
    void SendValueToControl(glm::vec2 value);
    void SentDefaultValueToControl();

private:
    glm::vec2 lastSent_{0, 0};
    std::string sentPath_;
};

}  // namespace engine
