#pragma once
// Makes a companion join: announces it (optionally with the pop-up) and
// gives its boon to the subject's holder.

#include "game/Companions/CompanionData.h"
#include "toolkit/Effects/EffectBase.h"

class AddCompanionEffect : public Gearkit::Actors::EffectBase {
public:
    void ExecuteEffect(Gearkit::Actors::Actor* subject) override;
    bool ReportPopUp() const { return reportPopUp; }
    void SetReportPopUp(bool v) { reportPopUp = v; }

    CompanionData* companion = nullptr;
    CompanionVariable* addCompanionVariable = nullptr;
    CompanionVariable* companionPopUpVariable = nullptr;
    bool reportPopUp = true;
};
