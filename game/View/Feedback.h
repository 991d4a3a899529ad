#pragma once
// Floating numbers over actors: a small feedback player holding one
// floating-text feedback, which rises from the player's position and fades
// along its colour gradient; and the component that plays it for each hit
// or heal of its owner.

#include <cstdint>
#include <string>

#include <glm/vec3.hpp>

#include "engine/core/Color.h"
#include "engine/core/Object.h"
#include "runtime/core/Event.h"
#include "toolkit/Actors/Ownable.h"

// Colour over a normalised time: from `start` at 0 to `end` at 1.
struct Gradient {
    engine::Color start = engine::Color::White();
    engine::Color end = engine::Color(1, 1, 1, 0);
    engine::Color Evaluate(float t) const;
};

struct FloatingTextFeedback {
    bool forceColor = false;  // the gradient colours the text, else it stays white
    Gradient colorGradient;
    std::string text;
    float lifetime = 0.8f;      // seconds of game time
    float riseDistance = 1.2f;  // world units over the lifetime
    float characterSize = 0.2f;
    int fontSize = 32;
    float spread = 0.4f;  // random sideways start offset, so numbers do not stack
};

class FeedbackPlayer : public engine::Behaviour {
public:
    FloatingTextFeedback* FloatingText() { return &floatingText; }
    // Shows the feedback's text at the player's position; returns the text object.
    engine::Object* PlayFeedbacks();

    FloatingTextFeedback floatingText;
    glm::vec3 offset{0, 0.8f, 0};

private:
    uint32_t shown_ = 0;
};

// Moves a shown number up and fades it, then destroys it.
class FloatingTextMotion : public engine::Behaviour {
public:
    void Update() override;

    FloatingTextFeedback feedback;
    glm::vec3 origin{0, 0, 0};
    float elapsed = 0;
};

class FloatingTextNumberSet : public Gearkit::Actors::OwnableBehaviour {
public:
    void Start() override;
    void OnDestroy() override;
    // One number: damage for a positive amount, heal for a negative one.
    void Show(int32_t amount);

    engine::Ref<FeedbackPlayer> _feedbackPlayer;
    Gradient _damageGradient;
    Gradient _healGradient;

private:
    engine::Ref<engine::Component> source_;
    rt::Subscription subscription_;
};
