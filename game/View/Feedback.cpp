/*
 * Shows each change in an actor's health as a short-lived number above it. The number set listens
 * to its owner's damageable, writes the amount and gradient into the player's one feedback, and
 * has the player spawn a text object holding a copy of it. From then on that object runs alone: it
 * rises, recolours and destroys itself when its lifetime is over.
 */
#include "game/View/Feedback.h"

#include <algorithm>
#include <cstdlib>

#include <iterator>

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/TextMesh.h"
#include "game/RegisterTypes.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/Actors/Damageable.h"

// Blends each channel linearly. Times outside 0 to 1 hold the nearer end colour. With the default
// colours, 0.25 gives white at alpha 0.75.
engine::Color Gradient::Evaluate(float t) const {
    t = std::clamp(t, 0.0f, 1.0f);
    return engine::Color(start.r + (end.r - start.r) * t, start.g + (end.g - start.g) * t,
                         start.b + (end.b - start.b) * t, start.a + (end.a - start.a) * t);
}

engine::Object* FeedbackPlayer::PlayFeedbacks() {
    engine::Object& o =
        GetObject().GetWorld().CreateObject("Floating Text", GetObject().GetScene());
    glm::vec3 at = GetTransform().Position() + offset;
    // Looks only: a spread of its own, so the game's random draws (and a
    // seeded run) do not depend on what is shown.
    if (floatingText.spread > 0) {
        // Successive numbers walk through these seven steps and then start again. With a spread of
        // 0.4 the first is not shifted, the second goes 0.32 to the right and the third 0.24 to
        // the left.
        static constexpr float kSteps[] = {0, 0.8f, -0.6f, 0.3f, -0.9f, 0.5f, -0.2f};
        at.x += floatingText.spread * kSteps[shown_++ % std::size(kSteps)];
    }
    o.GetTransform().SetPosition(at);
    auto& text = *o.AddComponent<engine::TextMesh>();
    text.text = floatingText.text;
    text.fontSize = floatingText.fontSize;
    text.characterSize = floatingText.characterSize;
    text.sortingOrder = 50;
    text.color =
        floatingText.forceColor ? floatingText.colorGradient.Evaluate(0) : engine::Color::White();
    auto& motion = *o.AddComponent<FloatingTextMotion>();
    // A full copy, because the next hit overwrites the player's feedback while this number may
    // still be in flight.
    motion.feedback = floatingText;
    motion.origin = at;
    return &o;
}

void FloatingTextMotion::Update() {
    elapsed += engine::Time::DeltaTime();
    // The floor keeps the division below valid for a zero or negative lifetime.
    float life = std::max(feedback.lifetime, 0.01f);
    float t = std::min(elapsed / life, 1.0f);
    // Fast at first, slowing as it fades.
    float rise = feedback.riseDistance * (1 - (1 - t) * (1 - t));
    // Placed from the fixed origin, not from the last position, so the path does not depend on
    // frame rate. Halfway through, a rise distance of 1.2 has already given 0.9.
    GetTransform().SetPosition(origin + glm::vec3(0, rise, 0));
    if (auto* text = GetComponent<engine::TextMesh>())
        if (feedback.forceColor) text->SetColor(feedback.colorGradient.Evaluate(t));
    if (elapsed >= life) engine::Destroy(GetObject());
}

void FloatingTextNumberSet::Start() {
    Gearkit::Actors::Actor* owner = Owner();
    Gearkit::Actors::Damageable* d = owner ? owner->Damageable() : nullptr;
    if (!d) return;
    engine::Ref<FloatingTextNumberSet> self(this);
    // Kept so that OnDestroy unsubscribes from this same damageable.
    source_ = d;
    subscription_ = d->Events().OnDamage().AddListener([self](int32_t amount) {
        if (auto* s = self.Get()) s->Show(amount);
    });
}

void FloatingTextNumberSet::OnDestroy() {
    // An empty source, as when Start found no damageable, casts to null and nothing is removed.
    if (auto* d = dynamic_cast<Gearkit::Actors::Damageable*>(source_.Get()))
        d->Events().OnDamage().RemoveListener(subscription_);
}

void FloatingTextNumberSet::Show(int32_t amount) {
    FeedbackPlayer* player = _feedbackPlayer.Get();
    if (!player) return;
    FloatingTextFeedback* text = player->FloatingText();
    text->forceColor = true;
    // Zero takes the damage gradient and shows as "0".
    text->colorGradient = amount < 0 ? _healGradient : _damageGradient;
    // The sign is dropped, so colour alone tells a heal from a hit. Widening to 64 bits first lets
    // the lowest int32_t value be negated without overflow.
    text->text = std::to_string(std::llabs(int64_t(amount)));
    player->PlayFeedbacks();
}

void RegisterFeedbackTypes(rt::TypeRegistry& reg) {
    reg.Register<Gradient>("Gradient", "Game")
        .Field("start", &Gradient::start)
        .Field("end", &Gradient::end);
    reg.Register<FloatingTextFeedback>("FloatingTextFeedback", "Game")
        .Field("forceColor", &FloatingTextFeedback::forceColor)
        .Field("colorGradient", &FloatingTextFeedback::colorGradient)
        .Field("text", &FloatingTextFeedback::text)
        .Field("lifetime", &FloatingTextFeedback::lifetime)
        .Field("riseDistance", &FloatingTextFeedback::riseDistance)
        .Field("characterSize", &FloatingTextFeedback::characterSize)
        .Field("fontSize", &FloatingTextFeedback::fontSize)
        .Field("spread", &FloatingTextFeedback::spread);
    engine::RegisterComponent<FeedbackPlayer>("FeedbackPlayer", "Game")
        .Base<engine::Behaviour>()
        .Field("floatingText", &FeedbackPlayer::floatingText)
        .Field("offset", &FeedbackPlayer::offset);
    // No fields are registered, since PlayFeedbacks fills this component in code.
    engine::RegisterComponent<FloatingTextMotion>("FloatingTextMotion", "Game")
        .Base<engine::Behaviour>();
    engine::RegisterComponent<FloatingTextNumberSet>("FloatingTextNumberSet", "Game")
        .Base<Gearkit::Actors::OwnableBehaviour>()
        .Field("_feedbackPlayer", &FloatingTextNumberSet::_feedbackPlayer)
        .Field("_damageGradient", &FloatingTextNumberSet::_damageGradient)
        .Field("_healGradient", &FloatingTextNumberSet::_healGradient);
}
