/*
 * Runs tweens as shared state objects stepped once per frame. A maker builds a TweenState from
 * callbacks that read the start value, write an eased value and test the target, and Launch()
 * queues it on the world's TweenSystem. The returned handle shares that state, so settings changed
 * through it reach the running tween. Tick() uses up the delay, advances the time, captures the
 * start value once and applies the current fraction. Whatever ends a tween sets its done flag, and
 * Tick() later drops it from the list.
 */
#include "engine/tween/Tween.h"

#include <tweeny/tweeny.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/Debug.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace engine {

namespace detail {

struct TweenState {
    std::function<void()> capture;     // reads the start value
    std::function<void(float)> apply;  // writes the value for an eased fraction
    std::function<bool()> alive;       // the target still lives
    std::function<void()> onComplete;
    const Object* context = nullptr;  // for the log
    Ease ease = Ease::Linear;
    bool shaped = false;  // apply takes the linear fraction (punch)
    TimeKind kind = TimeKind::Game;
    float duration = 0;
    float delay = 0;
    float elapsed = 0;
    bool started = false;
    bool done = false;

    // A tween without an alive test is bound to nothing and counts as alive until done.
    bool Alive() const { return !done && (!alive || alive()); }
    void Start() {
        if (started) return;
        started = true;
        if (capture) capture();
    }
    // A shaped tween gets the raw linear fraction, so SetEase() has no effect on its values.
    void ApplyAt(float t) { apply(shaped ? t : Evaluate(ease, t)); }
    // Ends at the end value; false when a callback threw (already logged).
    void Finish() {
        // Set before any callback runs, so a callback that calls Complete() on the same tween
        // returns at once instead of recursing.
        done = true;
        Guarded(context, [&] {
            // A tween completed during its delay has not read its start value yet, so it is read
            // here before the end is applied.
            Start();
            ApplyAt(1.0f);
        });
        if (onComplete) {
            // Moved out first, so the callback runs at most once and may set a new onComplete
            // without destroying the function being executed.
            auto fn = std::move(onComplete);
            onComplete = nullptr;
            Guarded(context, fn);
        }
    }
};

}  // namespace detail

using detail::TweenState;

float Evaluate(Ease ease, float t) {
    // Callers may pass a fraction slightly out of range. At t = 0.5, InQuad gives 0.25 and OutQuad
    // 0.75.
    t = std::clamp(t, 0.0f, 1.0f);
    using E = tweeny::easing;
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return E::quadraticIn.run(t, 0.0f, 1.0f);
        case Ease::OutQuad:
            return E::quadraticOut.run(t, 0.0f, 1.0f);
        case Ease::InOutQuad:
            return E::quadraticInOut.run(t, 0.0f, 1.0f);
        case Ease::InCubic:
            return E::cubicIn.run(t, 0.0f, 1.0f);
        case Ease::OutCubic:
            return E::cubicOut.run(t, 0.0f, 1.0f);
        case Ease::InOutCubic:
            return E::cubicInOut.run(t, 0.0f, 1.0f);
        case Ease::OutBack:
            return E::backOut.run(t, 0.0f, 1.0f);
    }
    return t;
}

// ---- handle ----------------------------------------------------------------------

bool Tween::IsActive() const {
    return s_ && s_->Alive();
}
float Tween::Duration() const {
    return s_ ? s_->duration : 0.0f;
}
float Tween::Elapsed() const {
    // The last step usually runs past the end, so the result is capped at the duration.
    return s_ ? std::min(s_->elapsed, s_->duration) : 0.0f;
}

void Tween::Complete() {
    if (!s_ || s_->done) return;
    // The target is gone, so the tween is closed without writing a value or running OnComplete.
    if (!s_->Alive()) {
        s_->done = true;
        return;
    }
    s_->Finish();
}

void Tween::Kill(bool complete) {
    if (complete) return Complete();
    // Only the flag changes here; the system's list lets go of the state in a later Tick().
    if (s_) s_->done = true;
}

Tween& Tween::SetEase(Ease ease) {
    if (s_) s_->ease = ease;
    return *this;
}

Tween& Tween::SetDelay(float seconds) {
    // The delay is fixed once the tween has started. Negative and non-finite values become 0.
    if (s_ && !s_->started) s_->delay = std::isfinite(seconds) ? std::max(seconds, 0.0f) : 0.0f;
    return *this;
}

Tween& Tween::SetTimeKind(TimeKind kind) {
    if (s_) s_->kind = kind;
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> fn) {
    if (s_) s_->onComplete = std::move(fn);
    return *this;
}

// ---- makers ------------------------------------------------------------------------

namespace {

Tween Launch(std::shared_ptr<TweenState> s, const World* world, float duration) {
    // A NaN or infinite duration becomes 0, which makes the tween finish at its next step.
    s->duration = std::isfinite(duration) ? std::max(duration, 0.0f) : 0.0f;
    TweenSystem* sys = world ? TweenSystem::Of(*world) : nullptr;
    if (!sys) {
        Debug::LogError("Tween: this world has no TweenSystem; the tween does not run", s->context);
        s->done = true;
        return Tween(s);
    }
    // The handle takes its share before s is moved into the system.
    Tween handle(s);
    sys->Add(std::move(s));
    return handle;
}

template <class T>
std::function<bool()> AliveWhile(Ref<T> ref) {
    return [ref] { return ref.IsAlive() && !ref->IsDestroyed(); };
}

const World* WorldOf(const Ref<Component>& target) {
    // A live target decides the world; an unbound tween falls back to the current one.
    if (Component* c = target.Get()) return &c->GetObject().GetWorld();
    return World::Current();
}

template <class V>
V Mix(const V& a, const V& b, float t) {
    // Fractions above 1 carry on past b, which is how OutBack overshoots.
    return a + (b - a) * t;
}

}  // namespace

Tween Tween::FloatTo(Ref<Component> target, std::function<float()> get,
                     std::function<void(float)> set, float to, float duration) {
    auto s = std::make_shared<TweenState>();
    // Held by shared pointer because capture writes it and apply reads it from two separate
    // callbacks.
    auto from = std::make_shared<float>(0.0f);
    s->capture = [from, get] { *from = get ? get() : 0.0f; };
    s->apply = [from, set, to](float k) {
        if (set) set(Mix(*from, to, k));
    };
    // With no target, alive stays unset and the tween runs its full length.
    if (target) {
        s->alive = AliveWhile(target);
        s->context = &target->GetObject();
    }
    return Launch(std::move(s), WorldOf(target), duration);
}

Tween Tween::ColorTo(Ref<Component> target, std::function<Color()> get,
                     std::function<void(Color)> set, Color to, float duration) {
    auto s = std::make_shared<TweenState>();
    auto from = std::make_shared<Color>();
    s->capture = [from, get] { *from = get ? get() : Color(); };
    s->apply = [from, set, to](float k) {
        if (!set) return;
        // Channels are clamped because an overshooting ease would push them out of 0..1: from 0.5
        // to 1 at k = 1.1 gives 1.05, stored as 1.
        auto ch = [k](float a, float b) { return std::clamp(a + (b - a) * k, 0.0f, 1.0f); };
        set(Color(ch(from->r, to.r), ch(from->g, to.g), ch(from->b, to.b), ch(from->a, to.a)));
    };
    if (target) {
        s->alive = AliveWhile(target);
        s->context = &target->GetObject();
    }
    return Launch(std::move(s), WorldOf(target), duration);
}

namespace {

enum class Channel { Position, LocalPosition, LocalScale };

Tween VectorTo(Transform& t, Channel channel, glm::vec3 to, float duration) {
    auto s = std::make_shared<TweenState>();
    Ref<Transform> ref(t);
    auto from = std::make_shared<glm::vec3>(0.0f);
    auto read = [channel](Transform& x) {
        switch (channel) {
            case Channel::Position:
                return x.Position();
            case Channel::LocalPosition:
                return x.LocalPosition();
            default:
                return x.LocalScale();
        }
    };
    s->capture = [from, ref, read] {
        if (Transform* x = ref.Get()) *from = read(*x);
    };
    s->apply = [from, ref, channel, to](float k) {
        // The transform is looked up through the reference at each step, so no raw pointer is kept
        // between frames.
        Transform* x = ref.Get();
        if (!x) return;
        glm::vec3 v = Mix(*from, to, k);
        switch (channel) {
            case Channel::Position:
                x->SetPosition(v);
                break;
            case Channel::LocalPosition:
                x->SetLocalPosition(v);
                break;
            default:
                x->SetLocalScale(v);
                break;
        }
    };
    s->alive = AliveWhile(ref);
    s->context = &t.GetObject();
    return Launch(std::move(s), &t.GetObject().GetWorld(), duration);
}

}  // namespace

Tween Tween::MoveTo(Transform& t, glm::vec3 to, float duration) {
    return VectorTo(t, Channel::Position, to, duration);
}
Tween Tween::ScaleTo(Transform& t, glm::vec3 to, float duration) {
    return VectorTo(t, Channel::LocalScale, to, duration);
}

Tween Tween::PunchScale(Transform& t, glm::vec3 punch, float duration, int vibrato,
                        float elasticity) {
    auto s = std::make_shared<TweenState>();
    Ref<Transform> ref(t);
    auto from = std::make_shared<glm::vec3>(0.0f);
    // Each swing is a half-wave, odd ones along the punch and even ones against it; at least one
    // is made.
    float swings = float(std::max(vibrato, 1));
    float back = std::isfinite(elasticity) ? std::clamp(elasticity, 0.0f, 1.0f) : 1.0f;
    s->shaped = true;
    s->capture = [from, ref] {
        if (Transform* x = ref.Get()) *from = x->LocalScale();
    };
    s->apply = [from, ref, punch, swings, back](float p) {
        Transform* x = ref.Get();
        if (!x) return;
        // Half-waves of a sine, the ones past the start scaled by the
        // elasticity, under an envelope that falls to 0 at the end.
        float wave = std::sin(float(M_PI) * swings * p);
        if (wave < 0.0f) wave *= back;
        // The last step gives exactly 0, so the captured scale is restored without rounding drift.
        float k = p >= 1.0f ? 0.0f : (1.0f - p) * wave;
        x->SetLocalScale(*from + punch * k);
    };
    s->alive = AliveWhile(ref);
    s->context = &t.GetObject();
    return Launch(std::move(s), &t.GetObject().GetWorld(), duration);
}

// ---- the system ----------------------------------------------------------------------

namespace {
}  // namespace

TweenSystem::TweenSystem(World& world) : world_(world) {
    auto& slot = world_.Context<SystemOfWorld<TweenSystem>>();
    // The world's slot holds one system, which is the one Of() finds. A second leaves the slot
    // alone and is not added to the world, so it is never stepped by it.
    if (slot.system) {
        Debug::LogError("TweenSystem: this world already has one; the second one is idle");
        return;
    }
    slot.system = this;
    world_.AddSystem(this, 0);
}

TweenSystem::~TweenSystem() {
    auto& slot = world_.Context<SystemOfWorld<TweenSystem>>();
    // An idle second system must not unregister the first.
    if (slot.system != this) return;
    slot.system = nullptr;
    world_.RemoveSystem(this);
    // Handles can outlive the system; this makes them report inactive.
    for (auto& s : tweens_) s->done = true;
}

TweenSystem* TweenSystem::Of(const World& world) {
    auto* slot = world.FindContext<SystemOfWorld<TweenSystem>>();
    return slot ? slot->system : nullptr;
}

size_t TweenSystem::ActiveCount() const {
    // Ended tweens may still sit in the list until the next clean-up, so they are filtered out
    // here.
    return size_t(
        std::count_if(tweens_.begin(), tweens_.end(), [](const auto& s) { return s->Alive(); }));
}

void TweenSystem::Add(std::shared_ptr<TweenState> s) {
    tweens_.push_back(std::move(s));
}

void TweenSystem::Tick() {
    const TimeState& time = world_.GetTime();
    const float game = float(time.deltaTime), real = float(time.unscaledDeltaTime);
    // Tweens made by callbacks below wait for the next frame.
    size_t n = tweens_.size();
    for (size_t i = 0; i < n; ++i) {
        // The copy keeps the state alive, and indexing stays valid, if a callback adds a tween and
        // the vector reallocates.
        std::shared_ptr<TweenState> s = tweens_[i];
        if (!s->Alive()) {
            s->done = true;  // a dead target ends it without a word
            continue;
        }
        float step = s->kind == TimeKind::Real ? real : game;
        if (s->delay > 0.0f) {
            s->delay -= step;
            if (s->delay > 0.0f) continue;
            // Time left over from the delay counts towards the tween: a delay of 0.05 and a step
            // of 0.08 leave 0.03.
            step = -s->delay;
            s->delay = 0.0f;
        }
        s->elapsed += step;
        // The small margin absorbs rounding in the summed steps, which could otherwise cost an
        // extra frame. Zero durations also end here, before the division below.
        if (s->duration <= 0.0f || s->elapsed >= s->duration - 1e-6f) {
            s->Finish();
            continue;
        }
        // Cleared only on the lambda's last line, so it stays true if a callback throws part way.
        bool threw = true;
        Guarded(s->context, [&] {
            s->Start();
            s->ApplyAt(s->elapsed / s->duration);
            threw = false;
        });
        if (threw) s->done = true;  // logged once, not every frame
    }
    // Removal waits until the loop is over so that indexes do not shift. Handles still holding a
    // state keep it readable.
    tweens_.erase(
        std::remove_if(tweens_.begin(), tweens_.end(), [](const auto& s) { return s->done; }),
        tweens_.end());
}

}  // namespace engine
