#pragma once
// Tweens: a value eased from where it is to a target over a duration, on game
// time (stops while the time scale is 0) or real time, after an optional
// delay. The start value is read when the tween starts (after its delay). A
// tween bound to a component ends silently when that component or its object
// is destroyed. Tweens advance once per frame, after the per-frame steps,
// through the world's TweenSystem; one made during a frame takes its first
// step in that frame.
//
//     auto t = Tween::ScaleTo(model->GetTransform(), glm::vec3(1), 0.5f)
//                  .SetEase(Ease::OutBack)
//                  .OnComplete([] { ... });
//     t.Complete();  // jump to the end now (runs OnComplete)
//     t.Kill();      // stop where it stands (no OnComplete)
//
// Main thread only.

#include <functional>
#include <memory>

#include <glm/glm.hpp>

#include "engine/core/Color.h"
#include "engine/core/Ref.h"
#include "engine/core/Timers.h"
#include "engine/core/World.h"

namespace engine {

class Transform;

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, OutBack };

// The eased fraction for a linear fraction t in 0..1 (OutBack overshoots 1).
float Evaluate(Ease ease, float t);

namespace detail {
struct TweenState;
}

class Tween {
public:
    Tween() = default;  // empty: never active

    // Running (or waiting out its delay) with its target alive.
    bool IsActive() const;
    float Duration() const;
    // Seconds advanced so far, the delay not counted.
    float Elapsed() const;

    // Jumps to the end value and runs OnComplete; nothing when not active.
    void Complete();
    // Stops where it stands, without OnComplete (or as Complete when asked).
    void Kill(bool complete = false);

    Tween& SetEase(Ease ease);
    Tween& SetDelay(float seconds);
    Tween& SetTimeKind(TimeKind kind);
    Tween& OnComplete(std::function<void()> fn);

    // ---- makers; each starts the tween. A duration of 0 or less ends at the next step.
    // A float read and written through the two functions; `target` (may be
    // empty) bounds the tween's life.
    static Tween FloatTo(Ref<Component> target, std::function<float()> get,
                         std::function<void(float)> set, float to, float duration);
    static Tween ColorTo(Ref<Component> target, std::function<Color()> get,
                         std::function<void(Color)> set, Color to, float duration);
    static Tween MoveTo(Transform& t, glm::vec3 to, float duration);       // world position
    static Tween ScaleTo(Transform& t, glm::vec3 to, float duration);      // local scale
    static Tween ScaleTo(Transform& t, float to, float duration) {
        return ScaleTo(t, glm::vec3(to), duration);
    }
    // Shakes the local scale by up to `punch` and back to where it was:
    // `vibrato` swings that die away linearly; `elasticity` (0..1) is how far
    // the swings go past the start on the other side.
    static Tween PunchScale(Transform& t, glm::vec3 punch, float duration, int vibrato = 10,
                            float elasticity = 1.0f);

    explicit Tween(std::shared_ptr<detail::TweenState> s) : s_(std::move(s)) {}

private:
    std::shared_ptr<detail::TweenState> s_;
};

// Steps a world's tweens once per frame (after Update, routines and timers).
// Make one per world, after it and destroyed before it:
//     engine::TweenSystem tweens(world);
class TweenSystem : public ISystem {
public:
    explicit TweenSystem(World& world);
    ~TweenSystem() override;
    TweenSystem(const TweenSystem&) = delete;
    TweenSystem& operator=(const TweenSystem&) = delete;

    static TweenSystem* Of(const World& world);
    size_t ActiveCount() const;
    // Steps every tween by this frame's game or real time.
    void Tick();

    void OnPostUpdate() override { Tick(); }
    // Used by the Tween makers.
    void Add(std::shared_ptr<detail::TweenState> s);

private:
    World& world_;
    std::vector<std::shared_ptr<detail::TweenState>> tweens_;
};

}  // namespace engine
