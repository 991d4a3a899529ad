/*
 * Registers the game's data assets and variable kinds under the names data uses, and keeps the
 * minutes and seconds of a TimeSpanVariable in step with its value.
 */
#include "game/GameData.h"
#include "game/RegisterTypes.h"
#include "toolkit/Variables/VariableRegistration.h"

// The variable listens to itself: each change is split into the two plain fields, which data can
// then read. It works one way only, so writing to minutes or seconds does not alter the value.
TimeSpanVariable::TimeSpanVariable() {
    own_ = OnValueChanged.Subscribe([this](const TimeSpan& v) {
        minutes = v.Minutes();
        seconds = v.Seconds();
    });
}

// The handler captured this, so it is taken off before the object goes.
TimeSpanVariable::~TimeSpanVariable() {
    OnValueChanged.Unsubscribe(own_);
}

void RegisterGameData(rt::TypeRegistry& reg) {
    constexpr const char* kModule = "Game";
    reg.Register<StageData>("StageData", kModule)
        .Base<engine::DataAsset>()
        .Field("stageName", &StageData::stageName)
        .Field("stageDescription", &StageData::stageDescription)
        .Field("sceneAssetName", &StageData::sceneAssetName);
    reg.Register<AdKey>("AdKey", kModule)
        .Base<engine::DataAsset>()
        .Field("adKey", &AdKey::adKey)
        .Field("firstFree", &AdKey::firstFree)
        .Field("timesCalled", &AdKey::timesCalled);
    // The plus sign marks a type nested in another. These strings differ from the C++ name
    // ADResult, and it is the strings that data must match.
    reg.Register<ADResult::AdResultType>("ADResultVariable+AdResultType", kModule)
        .Values({{"Success", 0}, {"Failed", 1}, {"Skipped", 2}});
    reg.Register<ADResult::ADResultData>("ADResultVariable+ADResultData", kModule)
        .Field("Key", &ADResult::ADResultData::Key)
        .Field("Result", &ADResult::ADResultData::Result);
    Gearkit::Variables::RegisterVariableKind<StageDataVariable>("StageDataVariable");
    Gearkit::Variables::RegisterVariableKind<ADEventVariable>("ADEventVariable");
    Gearkit::Variables::RegisterVariableKind<ADResultVariable>("ADResultVariable");
    Gearkit::Variables::RegisterVariableKind<TimeSpanVariable>("TimeSpanVariable")
        .Field("seconds", &TimeSpanVariable::seconds)
        .Field("minutes", &TimeSpanVariable::minutes);
}
