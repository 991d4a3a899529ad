/*
 * Shows and hides screens and slows the game to a stop while certain ones are open.
 * UIManager::Start puts a watcher on each listed screen object and then initialises the UI
 * elements. The watchers report every enable and disable to the manager, which eases the shared
 * time scale to 0 on opening and restores it to 1 when the last listed screen closes. SafeArea
 * fits a rectangle to the usable part of the display, and LoadingScreen follows load events and a
 * progress variable.
 */
#include "game/UI/Screens.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/render/Screen.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/RegisterTypes.h"

namespace {

// Tells the UI manager when its screen object is shown or hidden, however
// that happens, so that a screen opened and closed within one frame is
// still seen.
class TimeStoppingScreenWatcher : public engine::Behaviour {
public:
    void OnEnable() override {
        if (UIManager* m = manager.Get()) m->ScreenOpened();
    }
    void OnDisable() override {
        // Marks this screen as going away, so that the AnyOpen call inside ScreenClosed does not
        // count it even if its object still reads as active.
        closing = true;
        if (UIManager* m = manager.Get()) m->ScreenClosed();
        closing = false;
    }
    engine::Ref<UIManager> manager;
    bool closing = false;
};

// The manager that started last, per world.
struct UIManagerInstance {
    engine::Ref<UIManager> instance;
};

// The slot belongs to the current world context, so managers in different worlds do not replace
// each other.
engine::Ref<UIManager>& InstanceRef() {
    return engine::World::CurrentContextOrWorldless<UIManagerInstance>().instance;
}

}  // namespace

// ---- UIVisualElement ---------------------------------------------------------

void UIVisualElement::Init() {
    // Visibility listeners run here while _initialized is still false; _viewInitialized fires
    // last, when both the state and the flag are set.
    SetVisible(_startShown);
    _initialized = true;
    _viewInitialized.Invoke();
}

// The object is switched before the notifications, so listeners already read the new state from
// IsVisible. They are called even when the state did not change.
void UIVisualElement::SetVisible(bool state) {
    GetObject().SetActive(state);
    _visibilityChanged.Invoke(state);
    OnVisibilityChanged(state);
}

// Reads the object's own flag, so it stays true under an inactive parent; AnyOpen asks for the
// whole hierarchy instead.
bool UIVisualElement::IsVisible() const {
    return GetObject().ActiveSelf();
}

// ---- UIManager -----------------------------------------------------------------

UIManager* UIManager::Instance() {
    return InstanceRef().Get();
}

bool UIManager::IsScreenOpen() {
    UIManager* m = Instance();
    return m && m->AnyOpen();
}

bool UIManager::AnyOpen() const {
    for (const auto& screen : timeStoppingScreens) {
        engine::Object* o = screen.Get();
        if (!o || !o->ActiveInHierarchy()) continue;
        auto* w = o->GetComponent<TimeStoppingScreenWatcher>();
        if (w && w->closing) continue;
        return true;
    }
    return false;
}

void UIManager::Start() {
    InstanceRef() = engine::Ref<UIManager>(this);
    std::vector<UIVisualElement*> elements =
        GetObject().GetWorld().FindObjectsOfType<UIVisualElement>(true);
    for (const auto& screen : timeStoppingScreens) {
        engine::Object* o = screen.Get();
        // The watcher check keeps an object that is listed twice from reporting twice.
        if (!o || o->GetComponent<TimeStoppingScreenWatcher>()) continue;
        auto* w = o->AddComponent<TimeStoppingScreenWatcher>();
        w->manager = engine::Ref<UIManager>(this);
        // Added to a shown screen, the watcher has already announced it.
    }
    // Runs after the watchers are attached, so that a listed screen which Init shows or hides is
    // reported to the manager.
    for (UIVisualElement* e : elements) e->Init();
}

void UIManager::OnDestroy() {
    timeTween.Kill();
    // A manager started later may have taken the slot; only its current holder clears it.
    if (InstanceRef().Get() == this) InstanceRef() = {};
}

void UIManager::ScreenOpened() {
    // Starts the slowdown only from about full speed. A second screen opened while the scale has
    // fallen to 0.4 leaves the running tween alone.
    if (engine::Time::TimeScale() > 0.99f) SlowDownTime();
}

void UIManager::ScreenClosed() {
    if (AnyOpen()) return;
    // Completing the tween takes the scale to its end value of 0, so setting 1 has to come
    // afterwards; the other way round the game would stay stopped.
    timeTween.Complete();
    engine::Time::SetTimeScale(1.0f);
}

// Eases from the present scale to 0 in 0.75 seconds. It runs on real time because a tween on
// scaled time would slow itself down as it nears 0.
void UIManager::SlowDownTime() {
    timeTween.Kill();
    timeTween = engine::Tween::FloatTo(
                    engine::Ref<engine::Component>(this), [] { return engine::Time::TimeScale(); },
                    [](float v) { engine::Time::SetTimeScale(v); }, 0.0f, 0.75f)
                    .SetTimeKind(engine::TimeKind::Real);
}

// ---- SafeArea ------------------------------------------------------------------

void SafeArea::ApplySafeArea() {
    engine::RectTransform* r = rect.Get();
    if (!r) r = GetComponent<engine::RectTransform>();
    if (!r) return;
    const engine::Rect safe = engine::Screen::SafeArea();
    // The lower limit of 1 avoids a division by zero when the screen reports no size.
    const float w = float(std::max(1, engine::Screen::Width()));
    const float h = float(std::max(1, engine::Screen::Height()));
    // Anchors are fractions of the screen: on a height of 2000, a safe area from 100 with height
    // 1800 gives 0.05 and 0.95. Position and size offsets are left alone.
    r->SetAnchorMin({safe.x / w, safe.y / h});
    r->SetAnchorMax({(safe.x + safe.width) / w, (safe.y + safe.height) / h});
}

// ---- LoadingScreen -------------------------------------------------------------

void LoadingScreen::Init() {
    UIVisualElement::Init();
    // Clearing first keeps a second Init from doubling the subscriptions. They are made here and
    // not on enable, so a hidden screen still hears the load start.
    subscriptions_.Clear();
    engine::Ref<LoadingScreen> self(this);
    if (loadStartEvent)
        subscriptions_ += loadStartEvent->OnValueChanged.SubscribeScoped([self](auto) {
            if (LoadingScreen* s = self.Get()) s->SetVisible(true);
        });
    if (loadEndEvent)
        subscriptions_ += loadEndEvent->OnValueChanged.SubscribeScoped([self](auto) {
            if (LoadingScreen* s = self.Get()) s->SetVisible(false);
        });
    if (progressVariable) {
        subscriptions_ += progressVariable->OnValueChanged.SubscribeScoped([self](float pct) {
            if (LoadingScreen* s = self.Get()) s->ShowProgress(pct);
        });
        // The subscription reports later changes only, so the present value is drawn once by hand.
        ShowProgress(progressVariable->Value());
    }
}

void LoadingScreen::OnDestroy() {
    subscriptions_.Clear();
}

void LoadingScreen::ShowProgress(float pct) {
    // NaN and infinities become 0, since clamp would pass NaN on and its conversion to int is
    // undefined. 1.7 shows as 100%, and 0.426 as 43%.
    pct = std::clamp(std::isfinite(pct) ? pct : 0.0f, 0.0f, 1.0f);
    if (engine::Image* fill = progressFill.Get()) fill->SetFillAmount(pct);
    if (engine::Text* t = progressText.Get())
        t->SetText("Loading " + std::to_string(int(std::nearbyint(pct * 100))) + "%");
}

void RegisterScreenTypes(rt::TypeRegistry& reg) {
    constexpr const char* kModule = "Game";
    engine::RegisterComponent<UIVisualElement>("UIVisualElement", kModule)
        .Base<engine::Behaviour>()
        .Field("_startShown", &UIVisualElement::_startShown)
        .Field("_viewInitialized", &UIVisualElement::_viewInitialized)
        .Field("_visibilityChanged", &UIVisualElement::_visibilityChanged)
        .Field("_initialized", &UIVisualElement::_initialized)
        .Method("SetVisible", &UIVisualElement::SetVisible)
        .Method("Init", &UIVisualElement::Init);
    engine::RegisterComponent<UIManager>("UIManager", kModule)
        .Base<engine::Behaviour>()
        .Field("timeStoppingScreens", &UIManager::timeStoppingScreens)
        .Method("SlowDownTime", &UIManager::SlowDownTime);
    engine::RegisterComponent<SafeArea>("SafeArea", kModule)
        .Base<engine::Behaviour>()
        .Field("rect", &SafeArea::rect)
        .Method("ApplySafeArea", &SafeArea::ApplySafeArea);
    engine::RegisterComponent<TimeStoppingScreenWatcher>("UIManager+TimeStoppingScreenWatcher",
                                                         kModule)
        .Base<engine::Behaviour>();
    engine::RegisterComponent<LoadingScreen>("LoadingScreen", kModule)
        .Base<UIVisualElement>()
        .Field("loadStartEvent", &LoadingScreen::loadStartEvent)
        .Field("loadEndEvent", &LoadingScreen::loadEndEvent)
        .Field("progressVariable", &LoadingScreen::progressVariable)
        .Field("progressFill", &LoadingScreen::progressFill)
        .Field("progressText", &LoadingScreen::progressText);
}
