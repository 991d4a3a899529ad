/*
 * Publishes a companion to its variables, then adds its boon to the subject's BoonHolder and
 * counts the join; without a holder, none of this happens.
 */
#include "game/Companions/AddCompanionEffect.h"

#include "game/Boons/BoonHolder.h"
#include "game/RunCounters.h"
#include "toolkit/Actors/Actor.h"

void AddCompanionEffect::ExecuteEffect(Gearkit::Actors::Actor* subject) {
    if (!subject || !companion) return;
    BoonHolder* holder = subject->GetComponent<BoonHolder>();
    if (!holder) return;
    if (reportPopUp && companionPopUpVariable) companionPopUpVariable->SetValue(companion);
    if (addCompanionVariable) addCompanionVariable->SetValue(companion);
    holder->AddBoon(companion->AppliedBoon());
    ++RunCounters::Current().companions;
}
