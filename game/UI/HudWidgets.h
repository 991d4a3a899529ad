#pragma once
// The run's interface widgets: texts and sliders that redraw from shared
// variables, the kill counter, the frame-rate readout and the radial
// countdown that runs on real time.

#include <cstdint>
#include <sstream>
#include <string>

#include "engine/assets/PersistentEvent.h"
#include "engine/core/Object.h"
#include "engine/core/Timers.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Text.h"
#include "game/GameData.h"
#include "runtime/core/Event.h"
#include "toolkit/Variables/Variables.h"

namespace engine {
class Image;
class Slider;
}  // namespace engine

// Every occurrence of `token` in `text` replaced, the token matched ignoring
// ASCII letter case when `ignoreCase`.
std::string ReplaceToken(std::string text, std::string_view token, std::string_view with,
                         bool ignoreCase);
// The constant form [-][d.]hh:mm:ss[.fffffff] of a span.
std::string TimeSpanConstantText(TimeSpan span);
// "[val]"'s text of a value.
inline std::string ValueText(int32_t v) {
    return std::to_string(v);
}
inline std::string ValueText(TimeSpan v) {
    return TimeSpanConstantText(v);
}

template <class TVariable, class T>
class VariableTextBase : public engine::Behaviour {
public:
    void OnEnable() override {
        if (!variable) return;
        engine::Ref<VariableTextBase> self(this);
        subscription_ = variable->OnValueChanged.SubscribeScoped([self](T value) {
            if (auto* t = self.Get()) t->OnValueChange(value);
        });
        OnValueChange(variable->Value());
    }
    void OnDisable() override { subscription_.Reset(); }

    // The argument is not used: the text reads the variable.
    void OnValueChange(T) { SetLabel(ParseText()); }
    virtual std::string ParseText() {
        if (!variable) return text;
        return ReplaceToken(text, "[val]", ValueText(variable->Value()), true);
    }

    TVariable* variable = nullptr;
    engine::Ref<engine::Text> textLabel;
    std::string text;

private:
    void SetLabel(std::string s) {
        if (auto* label = textLabel.Get()) label->SetText(std::move(s));
    }
    rt::ScopedSubscription subscription_;
};

class IntVariableText : public VariableTextBase<Gearkit::Variables::IntVariable, int32_t> {};

class TimespanVariableText : public VariableTextBase<TimeSpanVariable, TimeSpan> {
public:
    std::string ParseText() override;
};

namespace GameSystem::UI {

class FloatVariableSlider : public engine::Behaviour {
public:
    void OnEnable() override;
    void OnDisable() override;
    void OnValueChange(float v);

    engine::Ref<engine::Slider> slider;
    engine::Ref<engine::Object> background;
    Gearkit::Variables::FloatVariable* variable = nullptr;
    float tweenDuration = 0.25f;
    bool hideIfZero = false;
    engine::Tween sliderTween;

private:
    rt::ScopedSubscription subscription_;
};

}  // namespace GameSystem::UI

class EnemiesKilledText : public engine::Behaviour {
public:
    void Start() override { ResetValues(); }
    void OnEnable() override;
    void OnDisable() override { subscription_.Reset(); }
    void ResetValues();

    Gearkit::Variables::ActorVariable* enemyKilledVariable = nullptr;
    engine::Ref<engine::Text> enemiesKilledLabel;
    int32_t amount = 0;

private:
    void Count();
    rt::ScopedSubscription subscription_;
};

class FpsCounterText : public engine::Behaviour {
public:
    void Start() override;
    // One 0.2 s tick of the readout.
    void Tick();

    engine::Ref<engine::Text> textLabel;
    std::ostringstream builder;
    int32_t minFps = 999;
    int32_t maxFps = -1;
    int32_t intervals = 0;
};

class TimerRadial : public engine::Behaviour {
public:
    void OnEnable() override;
    void Update() override;

    engine::Ref<engine::Image> radialImage;
    engine::Ref<engine::Text> secondsText;
    int32_t seconds = 5;
    float secondsCount = 0;
    bool timesUp = false;
    engine::PersistentEvent<> TimerEnd;

private:
    void Show(int32_t whole, float fill);
};
