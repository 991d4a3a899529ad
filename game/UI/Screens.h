#pragma once
// The screen framework: the base of every screen, which shows and hides
// itself and announces it; the UI manager, which initialises the screens and
// pauses the game while a time-stopping one is open (the time scale eases to
// 0 over 0.75 s of real time and is exactly 1 again when the last one
// closes); the safe-area fitter; and the loading screen. Main thread only.

#include <vector>

#include "engine/assets/PersistentEvent.h"
#include "engine/core/Object.h"
#include "engine/tween/Tween.h"
#include "runtime/core/Event.h"
#include "toolkit/Variables/Variables.h"

namespace engine {
class RectTransform;
class Image;
class Text;
}  // namespace engine

class UIVisualElement : public engine::Behaviour {
public:
    virtual void Init();
    // Shows or hides the screen's object and announces the state.
    void SetVisible(bool state);
    virtual void OnVisibilityChanged(bool state) {}
    bool IsVisible() const;
    engine::PersistentEvent<bool>& VisibilityChanged() { return _visibilityChanged; }

    bool _startShown = false;
    engine::PersistentEvent<> _viewInitialized;
    engine::PersistentEvent<bool> _visibilityChanged;
    bool _initialized = false;
};

class UIManager : public engine::Behaviour {
public:
    void Start() override;
    void OnDestroy() override;

    // A time-stopping screen is open. False before any UI manager has started.
    static bool IsScreenOpen();
    static UIManager* Instance();
    void SlowDownTime();

    // Called by the watchers on the time-stopping screens.
    void ScreenOpened();
    void ScreenClosed();
    bool AnyOpen() const;

    std::vector<engine::Ref<engine::Object>> timeStoppingScreens;
    engine::Tween timeTween;
};

class SafeArea : public engine::Behaviour {
public:
    void Start() override { ApplySafeArea(); }
    void ApplySafeArea();

    engine::Ref<engine::RectTransform> rect;
};

// Shown while the game loads, with a bar that follows the loading progress.
class LoadingScreen : public UIVisualElement {
public:
    void Init() override;
    void OnDestroy() override;
    void ShowProgress(float pct);

    Gearkit::Variables::VoidVariable* loadStartEvent = nullptr;
    Gearkit::Variables::VoidVariable* loadEndEvent = nullptr;
    Gearkit::Variables::FloatVariable* progressVariable = nullptr;
    engine::Ref<engine::Image> progressFill;
    engine::Ref<engine::Text> progressText;

private:
    rt::SubscriptionBag subscriptions_;
};
