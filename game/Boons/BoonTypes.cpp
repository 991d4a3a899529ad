/*
 * Binds the C++ types of the boon system, companions, player engine and touch joystick to string
 * names in the type registry, together with the fields, enum values and methods reachable by those
 * names. Three helpers share the work: plain records and data assets first, then components, then
 * the joystick with its nested types. The strings are independent of the C++ identifiers, so
 * renaming a member leaves its registered name alone unless the string is edited too. State that
 * is filled at run time, such as stack counts and subscriptions, is left out of the field lists.
 */
#include "game/Boons/BoonTypes.h"

#include "engine/core/Registration.h"
#include "engine/render/Sprite.h"
#include "game/Boons/ActorBoonManager.h"
#include "game/Boons/AutoBoonPicker.h"
#include "game/Boons/BoonHolder.h"
#include "game/Boons/Boons.h"
#include "game/Boons/PimBoonManager.h"
#include "game/Companions/AddCompanionEffect.h"
#include "game/Companions/CompanionData.h"
#include "game/Player/PlayerEngine.h"
#include "game/UI/MobileJoystick.h"
#include "runtime/core/TypeRegistry.h"
#include "toolkit/Effects/EffectBase.h"
#include "toolkit/Variables/VariableRegistration.h"
#include "toolkit/Variables/Variables.h"

namespace {

// Module argument of the type and component registrations in this file; the variable kind
// registered for CompanionVariable takes none.
constexpr const char* kModule = "Game";

// Chains one builder per type: Base names the parent, Field pairs a name with a member pointer,
// and Values pairs enum names with numbers. In the names a dot follows a namespace and a plus
// joins a nested type to its outer class, as in BoonSystem.BoonDefinition+BoonRarity.
void RegisterDefinitions(rt::TypeRegistry& reg) {
    using namespace BoonSystem;
    reg.Register<BoonTrait>("BoonSystem.BoonTrait", kModule)
        .Base<engine::DataAsset>()
        .Field("superType", &BoonTrait::superType)
        .Field("_subtypes", &BoonTrait::_subtypes);
    // Numbering starts at 1, so a stored 0 matches none of these four names, unlike the boon type
    // further down, where 0 is Active.
    reg.Register<BoonDefinition::BoonRarity>("BoonSystem.BoonDefinition+BoonRarity", kModule)
        .Values({{"Common", 1}, {"Uncommon", 2}, {"Rare", 3}, {"Epic", 4}});
    reg.Register<BoonDefinition>("BoonSystem.BoonDefinition", kModule)
        .Base<engine::DataAsset>()
        .Field("_icon", &BoonDefinition::_icon)
        .Field("_displayName", &BoonDefinition::_displayName)
        .Field("_description", &BoonDefinition::_description)
        .Field("_prerequisite", &BoonDefinition::_prerequisite)
        .Field("_stackLimit", &BoonDefinition::_stackLimit)
        .Field("_rarity", &BoonDefinition::_rarity)
        .Field("_requiredTraits", &BoonDefinition::_requiredTraits);
    // PimBoonManager casts this enum to int to sort boons into active and passive slots, so both
    // sides depend on the same two enumerators.
    reg.Register<ActorBoonDefinition::BoonType>("ActorBoonDefinition+BoonType", kModule)
        .Values({{"Active", 0}, {"Passive", 1}});
    // A plain record without a base, registered ahead of the definition it is nested in.
    reg.Register<ActorBoonDefinition::ActorEffectsLevel>("ActorBoonDefinition+ActorEffectsLevel",
                                                         kModule)
        .Field("Effects", &ActorBoonDefinition::ActorEffectsLevel::Effects);
    // Names just what it adds to BoonDefinition; the shared fields come in through Base. The
    // string "ID" is bound to the member id, so the two spellings differ on purpose of the binding
    // and must not be swapped for each other.
    reg.Register<ActorBoonDefinition>("ActorBoonDefinition", kModule)
        .Base<BoonDefinition>()
        .Field("boonType", &ActorBoonDefinition::boonType)
        .Field("templateBehaviours", &ActorBoonDefinition::templateBehaviours)
        .Field("actorEffects", &ActorBoonDefinition::actorEffects)
        .Field("ID", &ActorBoonDefinition::id);
    // Both fields are inherited from WeightedElement. The target holder is left out because pools
    // stamp it at run time, when they test an entry against a holder.
    reg.Register<WeightedBoon>("BoonSystem.WeightedBoon", kModule)
        .Field("obj", &WeightedBoon::obj)
        .Field("weight", &WeightedBoon::weight);
    reg.Register<BoonPool>("BoonSystem.BoonPool", kModule)
        .Base<engine::DataAsset>()
        .Field("weightedBoons", &BoonPool::weightedBoons)
        .Field("requiredTraits", &BoonPool::requiredTraits);
    // Has no fields of its own and is abstract, since ApplyTo and RemoveFrom stay pure virtual; it
    // is registered so that the two effects below can name it as their base. The IBoonEffect
    // interface is not part of the registered base.
    reg.Register<BoonEffectDefinition>("BoonSystem.BoonEffectDefinition", kModule)
        .Base<engine::DataAsset>();
    reg.Register<StandardEffects::AddBoonTrait>("BoonSystem.StandardEffects.AddBoonTrait", kModule)
        .Base<BoonEffectDefinition>()
        .Field("trait", &StandardEffects::AddBoonTrait::trait);
    // Has the same single field as AddBoonTrait, so the type name alone decides whether applying
    // the effect gives the trait or takes it away.
    reg.Register<StandardEffects::RemoveBoonTrait>("BoonSystem.StandardEffects.RemoveBoonTrait",
                                                   kModule)
        .Base<BoonEffectDefinition>()
        .Field("trait", &StandardEffects::RemoveBoonTrait::trait);
    // PimBoonManager finds a companion's pool entry by comparing boon pointers, so the companion
    // and the companion pool have to refer to the same boon asset.
    reg.Register<CompanionData>("CompanionData", kModule)
        .Base<engine::DataAsset>()
        .Field("companionName", &CompanionData::companionName)
        .Field("boonScreenIcon", &CompanionData::boonScreenIcon)
        .Field("popUpIcon", &CompanionData::popUpIcon)
        .Field("description", &CompanionData::description)
        .Field("appliedBoon", &CompanionData::appliedBoon);
    // Goes through the toolkit's own helper for variable kinds instead of the registry builder, so
    // no base or fields are listed here.
    Gearkit::Variables::RegisterVariableKind<CompanionVariable>("CompanionVariable");
    reg.Register<AddCompanionEffect>("AddCompanionEffect", kModule)
        .Base<Gearkit::Actors::EffectBase>()
        .Field("companion", &AddCompanionEffect::companion)
        .Field("addCompanionVariable", &AddCompanionEffect::addCompanionVariable)
        .Field("companionPopUpVariable", &AddCompanionEffect::companionPopUpVariable)
        .Field("reportPopUp", &AddCompanionEffect::reportPopUp);
}

// Components go through engine::RegisterComponent, which is not handed the registry; that is why
// this helper takes no argument.
void RegisterComponents() {
    // The stack counts are not registered: boons listed in data start at one stack each on Awake.
    // AddBoon and RemoveBoon are virtual, so a call through these member pointers still reaches a
    // subclass's override.
    engine::RegisterComponent<BoonHolder>("BoonHolder", kModule)
        .Base<engine::Behaviour>()
        .Field("boons", &BoonHolder::boons)
        .Field("_traits", &BoonHolder::_traits)
        .Field("BoonAdded", &BoonHolder::BoonAdded)
        .Field("BoonRemoved", &BoonHolder::BoonRemoved)
        .Method("AddBoon", &BoonHolder::AddBoon)
        .Method("RemoveBoon", &BoonHolder::RemoveBoon)
        .Method("AddTrait", &BoonHolder::AddTrait)
        .Method("RemoveTrait", &BoonHolder::RemoveTrait)
        .Method("RequestBoons", &BoonHolder::RequestBoons);
    engine::RegisterComponent<BoonManager>("BoonManager", kModule)
        .Base<engine::Behaviour>()
        .Field("_pools", &BoonManager::_pools);
    // The two slot counts are registered but their saved originals are not, because Awake copies
    // the originals from the counts. ResetManager later goes back to those copies.
    engine::RegisterComponent<PimBoonManager>("PimBoonManager", kModule)
        .Base<engine::Behaviour>()
        .Field("defaultBoonPool", &PimBoonManager::defaultBoonPool)
        .Field("companionBoonPool", &PimBoonManager::companionBoonPool)
        .Field("playerLevelVar", &PimBoonManager::playerLevelVar)
        .Field("companionAddVariable", &PimBoonManager::companionAddVariable)
        .Field("activeWeaponSlots", &PimBoonManager::activeWeaponSlots)
        .Field("passiveWeaponSlots", &PimBoonManager::passiveWeaponSlots)
        .Method("ResetManager", &PimBoonManager::ResetManager)
        .Method("OnPlayerLevelChange", &PimBoonManager::OnPlayerLevelChange);
    engine::RegisterComponent<ActorBoonManager>("ActorBoonManager", kModule)
        .Base<Gearkit::Actors::OwnableBehaviour>()
        .Method("DestroyAllBoonBehaviours", &ActorBoonManager::DestroyAllBoonBehaviours);
    engine::RegisterComponent<AutoBoonPicker>("AutoBoonPicker", kModule).Base<engine::Behaviour>();
    // Registered before PlayerEngine, which names it as base and therefore does not list
    // processMove or ToggleInput again.
    engine::RegisterComponent<EngineBase>("EngineBase", kModule)
        .Base<Gearkit::Actors::OwnableBehaviour>()
        .Field("processMove", &EngineBase::processMove)
        .Method("ToggleInput", &EngineBase::ToggleInput);
    engine::RegisterComponent<PlayerEngine>("PlayerEngine", kModule)
        .Base<EngineBase>()
        .Field("playerCarVariable", &PlayerEngine::playerCarVariable)
        .Field("lookToMovementDirection", &PlayerEngine::lookToMovementDirection)
        .Field("disableOnDeath", &PlayerEngine::disableOnDeath)
        .Field("startingBoons", &PlayerEngine::startingBoons)
        .Field("startingCompanions", &PlayerEngine::startingCompanions);
    engine::RegisterComponent<TestBoonProvider>("TestBoonProvider", kModule)
        .Base<engine::Behaviour>()
        .Field("boon", &TestBoonProvider::boon)
        .Method("GiveBoon", &TestBoonProvider::GiveBoon);
    engine::RegisterComponent<TestCompanionProvider>("TestCompanionProvider", kModule)
        .Base<Gearkit::Actors::OwnableBehaviour>()
        .Field("companions", &TestCompanionProvider::companions)
        .Method("GiveCompanions", &TestCompanionProvider::GiveCompanions);
}

// Registers the nested enums and the settings record ahead of the joystick component itself.
void RegisterJoystick(rt::TypeRegistry& reg) {
    using J = MobileJoystick;
    reg.Register<J::JoystickType>("MobileJoystick+JoystickType", kModule)
        .Values({{"Fixed", 0}, {"Floating", 1}, {"Draggable", 2}});
    // Each name carries its number explicitly, so reordering the lines changes nothing while
    // changing a number does. The corners run clockwise from BottomRight at 3 to TopRight at 6.
    reg.Register<J::SafeArea>("MobileJoystick+SafeArea", kModule)
        .Values({{"FullScreen", 0},
                 {"Half_Left", 1},
                 {"Half_Right", 2},
                 {"BottomRight", 3},
                 {"BottomLeft", 4},
                 {"TopLeft", 5},
                 {"TopRight", 6},
                 {"Free", 7}});
    reg.Register<J::Settings>("MobileJoystick+Settings", kModule)
        .Field("handleRange", &J::Settings::handleRange)
        .Field("deadZone", &J::Settings::deadZone)
        .Field("moveThreshold", &J::Settings::moveThreshold)
        .Field("noInput", &J::Settings::noInput)
        .Field("input", &J::Settings::input)
        .Field("transitionDuration", &J::Settings::transitionDuration);
    // The strings keep the members' prefixes, as in m_ControlPath and _safeArea, while type and
    // settings have none; tidying up a string would change the registered name.
    engine::RegisterComponent<J>("MobileJoystick", kModule)
        .Base<engine::OnScreenControl>()
        .Field("m_ControlPath", &J::m_ControlPath)
        .Field("_parentCanvas", &J::_parentCanvas)
        .Field("type", &J::type)
        .Field("background", &J::background)
        .Field("knob", &J::knob)
        .Field("_safeArea", &J::_safeArea)
        .Field("settings", &J::settings)
        .Method("ResizeSafeArea", &J::ResizeSafeArea);
}

}  // namespace

// Fetches the registry once and hands it to the two helpers that use it directly.
void RegisterBoonTypes() {
    auto& reg = rt::TypeRegistry::Instance();
    RegisterDefinitions(reg);
    RegisterComponents();
    RegisterJoystick(reg);
}
