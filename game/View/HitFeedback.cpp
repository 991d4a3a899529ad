/*
 * Gives visible answers to damage, death and a boss's arrival. A common watcher subscribes to its
 * owner's damageable while enabled and passes events to its subclasses: one swaps the sprite for a
 * white silhouette for a moment, the other spawns a separate burst object that animates and
 * destroys itself. The boss bar works apart from these: it takes bosses from a shared variable,
 * confirms them in its next update, then blinks a warning and follows their health until they die
 * or are switched off.
 */
#include "game/View/HitFeedback.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Image.h"
#include "game/RegisterTypes.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/Actors/Damageable.h"

using Gearkit::Actors::Actor;
using Gearkit::Actors::Damageable;

namespace {

Damageable* DamageableOf(engine::Component* c) {
    return dynamic_cast<Damageable*>(c);
}

// The white silhouette of a vector sprite, made once per sprite: sprites
// are shared data that live as long as the program, and so do these.
engine::Sprite* FlashSpriteOf(engine::Sprite* sprite) {
    // Keyed by the source sprite's address. A null result is stored as well, so image sprites are
    // also looked up only once.
    static std::map<const engine::Sprite*, engine::Sprite*> made;
    if (!sprite) return nullptr;
    auto it = made.find(sprite);
    if (it != made.end()) return it->second;
    engine::Sprite* flash = nullptr;
    switch (sprite->shape) {
        case engine::SpriteShape::Polygon:
            flash = engine::Sprite::MakePolygon(sprite->points, engine::Color::White());
            break;
        case engine::SpriteShape::Circle:
            flash = engine::Sprite::MakeCircle(sprite->radius, engine::Color::White(),
                                               sprite->segments);
            break;
        case engine::SpriteShape::Rectangle:
            flash = engine::Sprite::MakeRectangle(sprite->size, engine::Color::White());
            break;
        case engine::SpriteShape::Image:
            break;  // an image keeps its look; the punch still shows the hit
    }
    // Without the same pivot the silhouette would jump sideways from the sprite it replaces.
    if (flash) flash->pivot = sprite->pivot;
    made[sprite] = flash;
    return flash;
}

}  // namespace

// ---- watching a damageable -------------------------------------------------------------

void DamageableWatcher::OnEnable() {
    // Subscribes on each enable and is undone by OnDisable, so an object that is switched off and
    // on again does not collect duplicate listeners. Without an owner or damageable it stays idle
    // until the next enable.
    Actor* owner = Owner();
    Damageable* d = owner ? owner->Damageable() : nullptr;
    if (!d) return;
    source_ = d;
    engine::Ref<DamageableWatcher> self(this);
    damage_ = d->Events().OnDamage().AddListener([self](int32_t amount) {
        if (auto* s = self.Get()) s->OnDamaged(amount);
    });
    death_ = d->Events().OnDeath().AddListener([self] {
        if (auto* s = self.Get()) s->OnDied();
    });
}

void DamageableWatcher::OnDisable() {
    // Unsubscribes from the damageable remembered at enable time, not from whatever the owner
    // holds now. An empty source is skipped.
    if (Damageable* d = DamageableOf(source_.Get())) {
        d->Events().OnDamage().RemoveListener(damage_);
        d->Events().OnDeath().RemoveListener(death_);
    }
    source_ = {};
}

// ---- hit flash ----------------------------------------------------------------------------

void HitFlash::OnDisable() {
    // The sprite is restored first, so an object switched off in mid-flash does not come back
    // white. The base call must stay, since it removes the listeners.
    EndFlash();
    DamageableWatcher::OnDisable();
}

void HitFlash::OnDamaged(int32_t amount) {
    if (amount <= 0) return;  // heals do not flash
    engine::SpriteRenderer* r = target.Get();
    if (!r) return;
    // Only the first hit of a flash saves the sprite. A second hit during the flash would
    // otherwise save the white silhouette as the original and leave it on for good.
    if (!original_) {
        original_ = r->Sprite();
        if (engine::Sprite* white = FlashSpriteOf(original_)) r->SetSprite(white);
    }
    // Each hit restarts the timer. With a flash of 0.1 s, hits at 0 and 0.06 s end it at 0.16 s,
    // not at 0.1 s.
    pending_.Dispose();
    engine::Ref<HitFlash> self(this);
    pending_ = engine::Timers::Delay(flashSeconds, [self] {
        if (auto* s = self.Get()) s->EndFlash();
    });
    pending_.AddTo(*this);
    // The punch needs the world's tween system and is left out without one; the flash still runs.
    if (punch > 0 && engine::TweenSystem::Of(GetObject().GetWorld()))
        engine::Tween::PunchScale(r->GetTransform(), glm::vec3(punch, punch, 0), 0.2f, 4);
}

// Can be called with no flash running: original_ is null then and the renderer is left alone.
// Clearing it at the end lets the next hit save the sprite afresh.
void HitFlash::EndFlash() {
    pending_.Dispose();
    if (original_)
        if (auto* r = target.Get()) r->SetSprite(original_);
    original_ = nullptr;
}

// ---- death burst ----------------------------------------------------------------------------

void DeathBurst::OnDied() {
    // The burst gets an object of its own, so it can play on after the dead actor is switched off
    // or destroyed.
    engine::Object& o = GetObject().GetWorld().CreateObject("Burst", GetObject().GetScene());
    o.GetTransform().SetPosition(GetTransform().Position());
    auto* b = o.AddComponent<BurstEffect>();
    b->color = color;
    b->radius = radius;
    // Start builds one direction per particle from this count, so changing it after Start has no
    // effect.
    b->particles = particles;
    b->seconds = seconds;
    b->sortingOrder = 40;
}

void BurstEffect::Start() {
    // Jitter from the spot, not the game's random source: looks must not
    // change a seeded run.
    glm::vec3 at = GetTransform().Position();
    // The position seeds the jitter, so two bursts at the same spot look alike.
    uint32_t h = uint32_t(int32_t(at.x * 97.0f)) * 0x9E3779B1u ^ uint32_t(int32_t(at.y * 89.0f));
    directions_.clear();
    for (int i = 0; i < particles; ++i) {
        h = h * 1664525u + 1013904223u;
        // Each spark has its own slice of the circle and moves at most 60% into it, so sparks keep
        // their order and do not bunch up. With 10 particles a slice is 36 degrees and the jitter
        // at most 21.6. A count of zero never reaches the division.
        float a = (float(i) + 0.6f * float(h >> 24) / 255.0f) * 6.2831853f / float(particles);
        // A speed from 0.6 to 1, taken from a different byte than the angle so that the two are
        // not linked.
        float speed = 0.6f + 0.4f * float((h >> 16) & 0xFF) / 255.0f;
        directions_.emplace_back(std::cos(a) * speed, std::sin(a) * speed);
    }
}

void BurstEffect::Update() {
    elapsed += engine::Time::DeltaTime();
    if (elapsed >= seconds) engine::Destroy(GetObject());
}

void BurstEffect::Draw(engine::RenderContext& ctx) {
    // The floor avoids dividing by a zero duration, and the clamp keeps the fade from going below
    // zero alpha.
    float t = std::clamp(elapsed / std::max(seconds, 0.01f), 0.0f, 1.0f);
    float out = 1 - (1 - t) * (1 - t);  // fast, then slowing
    glm::vec3 c = GetTransform().Position();
    auto px = [&](glm::vec2 p) {
        glm::vec4 v = ctx.worldToPixels * glm::vec4(p.x, p.y, 0, 1);
        return glm::vec2(v.x, v.y);
    };
    engine::Color fade = color;
    // Multiplied, so a translucent colour stays translucent: alpha 0.8 is 0.4 at half time.
    fade.a *= 1 - t;
    // The ring: a band between two circles.
    std::vector<glm::vec2> tris;
    const int n = 24;
    // The band is 12% of the full radius wide. Until the outer edge has grown past that width, the
    // inner one is held at 0 and the ring is a filled disc. For radius 1 at half time it spans
    // 0.63 to 0.75.
    float r1 = radius * out, r0 = std::max(r1 - 0.12f * radius, 0.0f);
    for (int i = 0; i < n; ++i) {
        float a0 = 6.2831853f * float(i) / n, a1 = 6.2831853f * float(i + 1) / n;
        glm::vec2 d0(std::cos(a0), std::sin(a0)), d1(std::cos(a1), std::sin(a1));
        glm::vec2 o(c.x, c.y);
        glm::vec2 p0 = px(o + d0 * r0), p1 = px(o + d0 * r1), p2 = px(o + d1 * r1),
                  p3 = px(o + d1 * r0);
        tris.insert(tris.end(), {p0, p1, p2, p0, p2, p3});
    }
    ctx.renderer.FillTriangles(tris, fade);
    // Sparks: small squares flying out.
    tris.clear();
    // Half the side of a spark in world units, shrinking from 0.09 to 0.045 whatever the burst's
    // radius.
    float s = 0.09f * (1 - t * 0.5f);
    for (glm::vec2 d : directions_) {
        // The fastest sparks end at 1.3 times the radius, outside the ring, and the slowest at
        // 0.78, inside it.
        glm::vec2 p = glm::vec2(c.x, c.y) + d * radius * 1.3f * out;
        glm::vec2 a = px(p + glm::vec2(-s, -s)), b = px(p + glm::vec2(s, -s)),
                  e = px(p + glm::vec2(s, s)), f = px(p + glm::vec2(-s, s));
        tris.insert(tris.end(), {a, b, e, a, e, f});
    }
    engine::Color spark(1, 1, 1, 1 - t);
    ctx.renderer.FillTriangles(tris, spark);
}

// ---- the boss's warning and bar
// ------------------------------------------------------------------

void BossHealthBar::OnEnable() {
    // Both are hidden before the variable is checked, so they do not show when no variable is set.
    if (warning) warning->SetActive(false);
    if (bar) bar->SetActive(false);
    if (!bossSpawnedVariable) return;
    engine::Ref<BossHealthBar> self(this);
    subscription_ =
        bossSpawnedVariable->OnValueChanged.SubscribeScoped([self](engine::Ref<Actor> boss) {
            if (auto* b = self.Get()) b->Arrived(boss);
        });
}

void BossHealthBar::OnDisable() {
    subscription_.Reset();
}

// Only notes the candidate; Update decides. Null values are ignored and do not cancel a boss
// already noted, while a later boss in the same frame replaces it.
void BossHealthBar::Arrived(engine::Ref<Actor> boss) {
    // Pools switch their copies on and off while they fill: only a boss
    // still in play at the next frame has arrived.
    if (boss) pending_ = boss;
}

void BossHealthBar::Update() {
    if (Actor* p = pending_.Get(); p && p->GetObject().ActiveInHierarchy()) {
        boss_ = pending_;
        // A new boss restarts the warning and takes over the bar, even if an earlier one is still
        // alive.
        warningLeft_ = warningSeconds;
        if (warning) warning->SetActive(true);
    }
    // Cleared even when the candidate was rejected, so a pooled copy that is switched on later
    // does not count as an arrival.
    pending_ = {};
    if (warningLeft_ > 0) {
        // Real time: the warning is not held up by a level-up screen.
        warningLeft_ = std::max(0.0f, warningLeft_ - engine::Time::UnscaledDeltaTime());
        if (engine::Object* w = warning.Get()) {
            // Blinks in cycles of 0.5 s, on for 0.35 and off for 0.15. With 1.2 s left the
            // remainder is 0.2 and it shows; with 1.1 s left it is 0.1 and it hides. At zero it is
            // off, so the warning ends hidden.
            bool on = warningLeft_ > 0 && std::fmod(warningLeft_, 0.5f) > 0.15f;
            if (w->ActiveSelf() != on) w->SetActive(on);
        }
    }
    Actor* boss = boss_.Get();
    Damageable* d = boss ? boss->Damageable() : nullptr;
    // An inactive object counts as gone, which covers a boss taken out of play without dying.
    bool alive = d && d->IsAlive() && boss->GetObject().ActiveInHierarchy();
    if (engine::Object* b = bar.Get(); b && b->ActiveSelf() != alive) b->SetActive(alive);
    if (alive && fill) {
        int max = d->MaxHealth();
        // The casts avoid integer division: 30 of 120 health fills 0.25, where integers would give
        // 0. A maximum of zero shows an empty bar.
        fill->SetFillAmount(max > 0 ? float(d->Health()) / float(max) : 0);
    }
    // Forgetting the boss keeps the bar from returning if the same actor is reused later; it has
    // to be announced again.
    if (!alive) boss_ = {};
}

void RegisterHitFeedback(rt::TypeRegistry&) {
    engine::RegisterComponent<DamageableWatcher>("DamageableWatcher", "Game")
        .Base<Gearkit::Actors::OwnableBehaviour>();
    engine::RegisterComponent<HitFlash>("HitFlash", "Game")
        .Base<DamageableWatcher>()
        .Field("target", &HitFlash::target)
        .Field("flashSeconds", &HitFlash::flashSeconds)
        .Field("punch", &HitFlash::punch);
    engine::RegisterComponent<DeathBurst>("DeathBurst", "Game")
        .Base<DamageableWatcher>()
        .Field("color", &DeathBurst::color)
        .Field("radius", &DeathBurst::radius)
        .Field("particles", &DeathBurst::particles)
        .Field("seconds", &DeathBurst::seconds);
    // The same four settings as the death burst, which copies its own into each effect it spawns.
    engine::RegisterComponent<BurstEffect>("BurstEffect", "Game")
        .Base<engine::Drawable>()
        .Field("color", &BurstEffect::color)
        .Field("radius", &BurstEffect::radius)
        .Field("particles", &BurstEffect::particles)
        .Field("seconds", &BurstEffect::seconds);
    engine::RegisterComponent<BossHealthBar>("BossHealthBar", "Game")
        .Base<engine::Behaviour>()
        .Field("bossSpawnedVariable", &BossHealthBar::bossSpawnedVariable)
        .Field("warning", &BossHealthBar::warning)
        .Field("bar", &BossHealthBar::bar)
        .Field("fill", &BossHealthBar::fill)
        .Field("warningSeconds", &BossHealthBar::warningSeconds);
}
