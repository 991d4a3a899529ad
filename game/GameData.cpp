#include "game/GameData.h"

TimeSpanVariable::TimeSpanVariable() {
    own_ = OnValueChanged.Subscribe([this](const TimeSpan& v) {
        minutes = v.Minutes();
        seconds = v.Seconds();
    });
}

TimeSpanVariable::~TimeSpanVariable() {
    OnValueChanged.Unsubscribe(own_);
}
