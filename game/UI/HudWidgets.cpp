/*
 * Keeps on-screen readouts in step with the values behind them. The variable texts and the slider
 * subscribe while enabled and draw the current value at once, since the event reports only later
 * changes. The kill counter counts events instead, the frame rate is sampled by a timer, and the
 * countdown advances in its per-frame update. Callbacks hold an engine::Ref to their widget, so a
 * call that arrives after its destruction does nothing. A missing label, image or slider is
 * skipped, and the widget's own state still advances.
 */
#include "game/UI/HudWidgets.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "game/RegisterTypes.h"
#include "runtime/core/Utf.h"
#include "toolkit/Actors/NumberText.h"

namespace {

std::string TwoDigits(int32_t v) {
    // As the format "0{0}" gives below 10.
    return v < 10 ? "0" + std::to_string(v) : std::to_string(v);
}

}  // namespace

// Builds the result in one pass from left to right. Inserted text is not scanned again, so a
// replacement that contains the token cannot make it loop.
std::string ReplaceToken(std::string text, std::string_view token, std::string_view with,
                         bool ignoreCase) {
    // An empty token would match at every position without moving i forward, and the loop would
    // not end.
    if (token.empty()) return text;
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        std::string_view rest(text.data() + i, text.size() - i);
        bool hit = rest.size() >= token.size() &&
                   (ignoreCase ? rt::EqualsIgnoreCase(rest.substr(0, token.size()), token)
                               : rest.substr(0, token.size()) == token);
        if (hit) {
            out += with;
            i += token.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Splits the magnitude into fields by division and remainder, with the sign written first. A span
// of 90.005 seconds gives "00:01:30.0050000".
std::string TimeSpanConstantText(TimeSpan span) {
    int64_t ticks = span.Ticks;
    std::string out;
    // The magnitude of INT64_MIN does not fit: work on unsigned.
    uint64_t t = ticks < 0 ? uint64_t(0) - uint64_t(ticks) : uint64_t(ticks);
    if (ticks < 0) out += '-';
    // Days have no upper limit, while the fields below wrap at 24 and 60: 25 hours come out as
    // "1.01:00:00".
    uint64_t days = t / uint64_t(TimeSpan::TicksPerHour * 24);
    uint64_t hours = t / uint64_t(TimeSpan::TicksPerHour) % 24;
    uint64_t minutes = t / uint64_t(TimeSpan::TicksPerMinute) % 60;
    uint64_t seconds = t / uint64_t(TimeSpan::TicksPerSecond) % 60;
    uint64_t fraction = t % uint64_t(TimeSpan::TicksPerSecond);
    auto two = [](uint64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    if (days > 0) out += std::to_string(days) + '.';
    out += two(hours) + ':' + two(minutes) + ':' + two(seconds);
    if (fraction > 0) {
        std::string f = std::to_string(fraction);
        // The fraction counts ticks, so leading zeros matter: 50000 ticks is five digits and needs
        // two zeros in front to read as .0050000.
        out += '.' + std::string(7 - f.size(), '0') + f;
    }
    return out;
}

// The base class fills in "[val]" first, in any letter case; "[min]" and "[sec]" must match
// exactly.
std::string TimespanVariableText::ParseText() {
    std::string s = VariableTextBase::ParseText();
    // Without a variable the template comes back with its tokens still in it.
    if (!variable) return s;
    const TimeSpan& v = variable->Value();
    s = ReplaceToken(std::move(s), "[min]", TwoDigits(v.Minutes()), false);
    return ReplaceToken(std::move(s), "[sec]", TwoDigits(v.Seconds()), false);
}

// ---- slider ---------------------------------------------------------------------

namespace GameSystem::UI {

void FloatVariableSlider::OnEnable() {
    if (!variable) return;
    engine::Ref<FloatVariableSlider> self(this);
    subscription_ = variable->OnValueChanged.SubscribeScoped([self](float v) {
        if (auto* s = self.Get()) s->OnValueChange(v);
    });
    OnValueChange(variable->Value());
}

void FloatVariableSlider::OnDisable() {
    subscription_.Reset();
}

// Updates the background first, then moves the slider towards v, or sets it directly where no
// tween system exists.
void FloatVariableSlider::OnValueChange(float v) {
    if (engine::Object* bg = background.Get()) {
        // A negative value, or zero without hideIfZero, leaves the background as it was.
        if (v > 0)
            bg->SetActive(true);
        else if (v == 0 && hideIfZero)
            bg->SetActive(false);
    }
    // The running tween is finished before a new one starts, so that two tweens do not write to
    // the same slider.
    if (sliderTween.IsActive()) sliderTween.Complete();
    engine::Ref<engine::Slider> target = slider;
    if (!target) return;
    // A world without tweens shows the value at once.
    if (!engine::TweenSystem::Of(GetObject().GetWorld())) {
        target->SetValue(v);
        return;
    }
    // The move starts from the slider's present value. A change to exactly zero takes a fixed 0.1
    // s instead of tweenDuration.
    sliderTween = engine::Tween::FloatTo(
        engine::Ref<engine::Component>(target.Get()),
        [target] { return target ? target->Value() : 0.0f; },
        [target](float x) {
            if (auto* s = target.Get()) s->SetValue(x);
        },
        v, v == 0 ? 0.1f : tweenDuration);
}

}  // namespace GameSystem::UI

// ---- kill counter -----------------------------------------------------------------

void EnemiesKilledText::OnEnable() {
    if (!enemyKilledVariable) return;
    engine::Ref<EnemiesKilledText> self(this);
    // The actor in the event is ignored: each notification adds one. Nothing is read at
    // subscription, because the variable holds an actor and not a count.
    subscription_ = enemyKilledVariable->OnValueChanged.SubscribeScoped(
        [self](const engine::Ref<Gearkit::Actors::Actor>&) {
            if (auto* t = self.Get()) t->Count();
        });
}

// Start calls this, but OnEnable does not, so the count survives the widget being disabled and
// enabled again.
void EnemiesKilledText::ResetValues() {
    amount = 0;
    if (auto* label = enemiesKilledLabel.Get()) label->SetText("0");
}

void EnemiesKilledText::Count() {
    amount += 1;
    if (auto* label = enemiesKilledLabel.Get()) label->SetText(std::to_string(amount));
}

// ---- frame rate ---------------------------------------------------------------------

void FpsCounterText::Start() {
    engine::Ref<FpsCounterText> self(this);
    engine::Timers::Interval(0.2, [self] {
        if (auto* f = self.Get()) f->Tick();
    }).AddTo(*this);
}

// Samples the rate, updates the extremes and rewrites the whole label. The extremes skip the first
// nine ticks, about 1.8 s, and the label shows 999 and -1 until then.
void FpsCounterText::Tick() {
    float smooth = engine::Time::SmoothDeltaTime();
    // Before the first measured frame there is no rate to show.
    int32_t fps = 0;
    // Halves round to the even number, so a rate of 62.5 shows as 62. A result that yields no
    // integer shows as 0.
    if (smooth > 0) fps = Gearkit::Actors::RoundHalfEvenToInt(1.0 / double(smooth)).value_or(0);
    // Starts a new window for the extremes. Going back to 9 rather than 0 avoids another warm-up,
    // so each window covers ticks 9 to 99: 91 samples, or about 18 s.
    if (intervals >= 100) {
        intervals = 9;
        minFps = 999;
        maxFps = -1;
    }
    if (intervals >= 9) {
        if (fps < minFps) minFps = fps;
        if (fps > maxFps) maxFps = fps;
    }
    // The stream is reused between ticks; without emptying it the label would grow by three lines
    // each time.
    builder.str("");
    builder << "FPS: " << fps << '\n'
            << "Min FPS: " << minFps << '\n'
            << "Max FPS: " << maxFps << '\n';
    if (auto* label = textLabel.Get()) label->SetText(builder.str());
    intervals += 1;
}

// ---- radial countdown -----------------------------------------------------------------

void TimerRadial::OnEnable() {
    // Each enabling restarts the countdown in full and arms TimerEnd again.
    secondsCount = float(seconds);
    timesUp = false;
    Show(seconds, 1);
}

void TimerRadial::Update() {
    if (secondsCount <= 0) {
        secondsCount = 0;
        if (!timesUp) {
            // Set before the event is raised: a listener that restarts the countdown through
            // OnEnable clears this flag, and setting it afterwards would block the next TimerEnd.
            timesUp = true;
            TimerEnd.Invoke();
        }
        return;
    }
    // Real time: the countdown runs while the game is paused.
    secondsCount -= engine::Time::UnscaledDeltaTime();
    // With 4.2 of 5 seconds left the label rounds up to 5 and the fill is 0.84. The label reaches
    // 0 only when the time is used up, and TimerEnd follows on the next update.
    float fill = seconds > 0 ? secondsCount / float(seconds) : 0;
    Show(int32_t(std::ceil(std::max(secondsCount, 0.0f))), fill);
}

void TimerRadial::Show(int32_t whole, float fill) {
    if (auto* label = secondsText.Get()) label->SetText(std::to_string(whole));
    if (auto* image = radialImage.Get()) image->SetFillAmount(fill);
}

// ---- registration ---------------------------------------------------------------------

namespace {

// The three fields live in the shared template base, so they are registered again for each
// concrete text type.
template <class T>
void RegisterVariableText(const char* name) {
    engine::RegisterComponent<T>(name, "Game")
        .template Base<engine::Behaviour>()
        .Field("variable", &T::variable)
        .Field("textLabel", &T::textLabel)
        .Field("text", &T::text);
}

}  // namespace

void RegisterHudWidgets(rt::TypeRegistry&) {
    RegisterVariableText<IntVariableText>("IntVariableText");
    RegisterVariableText<TimespanVariableText>("TimespanVariableText");
    using GameSystem::UI::FloatVariableSlider;
    engine::RegisterComponent<FloatVariableSlider>("GameSystem.UI.FloatVariableSlider", "Game")
        .Base<engine::Behaviour>()
        .Field("slider", &FloatVariableSlider::slider)
        .Field("background", &FloatVariableSlider::background)
        .Field("variable", &FloatVariableSlider::variable)
        .Field("tweenDuration", &FloatVariableSlider::tweenDuration)
        .Field("hideIfZero", &FloatVariableSlider::hideIfZero);
    // A stored amount has no lasting effect, since Start sets it to zero.
    engine::RegisterComponent<EnemiesKilledText>("EnemiesKilledText", "Game")
        .Base<engine::Behaviour>()
        .Field("enemyKilledVariable", &EnemiesKilledText::enemyKilledVariable)
        .Field("enemiesKilledLabel", &EnemiesKilledText::enemiesKilledLabel)
        .Field("amount", &EnemiesKilledText::amount);
    engine::RegisterComponent<FpsCounterText>("FpsCounterText", "Game")
        .Base<engine::Behaviour>()
        .Field("textLabel", &FpsCounterText::textLabel)
        .Field("minFps", &FpsCounterText::minFps)
        .Field("maxFps", &FpsCounterText::maxFps)
        .Field("intervals", &FpsCounterText::intervals);
    // Only seconds sets the length of the countdown; OnEnable overwrites secondsCount and timesUp.
    engine::RegisterComponent<TimerRadial>("TimerRadial", "Game")
        .Base<engine::Behaviour>()
        .Field("radialImage", &TimerRadial::radialImage)
        .Field("secondsText", &TimerRadial::secondsText)
        .Field("seconds", &TimerRadial::seconds)
        .Field("secondsCount", &TimerRadial::secondsCount)
        .Field("timesUp", &TimerRadial::timesUp)
        .Field("TimerEnd", &TimerRadial::TimerEnd);
}
