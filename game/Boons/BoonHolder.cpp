/*
 * Keeps the boons and traits a holder has, and answers requests for new boons. RequestBoons raises
 * BoonsRequested on the world's channels; the BoonManager listening there draws from its pools and
 * raises BoonsRequestFulfilled, whose listeners can hand a choice to AddBoon. Channel calls run
 * synchronously, so the whole chain can finish inside RequestBoons. The list boons and the map
 * boonStackCount must name the same boons, and the methods that add or remove change both before
 * telling listeners.
 */
#include "game/Boons/BoonHolder.h"

#include <algorithm>

#include "engine/core/Debug.h"
#include "game/Boons/BoonEvents.h"
#include "game/Boons/Boons.h"
#include "game/RegisterTypes.h"

using BoonSystem::BoonDefinition;
using BoonSystem::BoonEvents;
using BoonSystem::BoonTrait;

void BoonHolder::Awake() {
    // Keep "held exactly when counted": a boon listed in data starts at one
    // stack, a repeated entry is dropped.
    std::vector<BoonDefinition*> listed;
    // The swap leaves boons empty, so the loop can rebuild it: A, B, A becomes A, B with one stack
    // each. No BoonAdded is raised for these.
    listed.swap(boons);
    for (BoonDefinition* b : listed) {
        if (!b || boonStackCount.count(b)) continue;
        boons.push_back(b);
        boonStackCount[b] = 1;
    }
}

// Takes a new boon or adds a stack to a held one. Traits and prerequisites are not tested here;
// CanGetBoon does that for callers that need it.
void BoonHolder::AddBoon(BoonDefinition* boon) {
    if (!boon) return;
    auto it = boonStackCount.find(boon);
    if (it != boonStackCount.end()) {
        // With a limit of 3 the third add raises 2 to 3, and the fourth stops here without an
        // event.
        if (it->second >= boon->StackLimit()) {
            engine::Debug::LogWarning(
                "[BoonHolder] Stack count limit reached for " + boon->DisplayName(), this);
            return;
        }
        ++it->second;
    } else {
        boons.push_back(boon);
        boonStackCount[boon] = 1;
    }
    // Raised only after the count is updated, since listeners such as ActorBoonManager read it to
    // choose the level. The world's channel hears first, then this holder's own event.
    BoonEvents::Of(GetObject().GetWorld()).BoonAdded.Raise({boon, this});
    BoonAdded.Invoke(boon);
}

void BoonHolder::RemoveBoon(BoonDefinition* boon) {
    auto it = boon ? boonStackCount.find(boon) : boonStackCount.end();
    if (it == boonStackCount.end()) {
        engine::Debug::Log("Boon " + (boon ? boon->Name() : std::string("null")) + " not found " +
                               GetObject().Name() + " ",
                           this);
        return;
    }
    // Removes the boon with all its stacks at once. The list erase relies on the list and the map
    // agreeing, as find must not return end here.
    boonStackCount.erase(it);
    boons.erase(std::find(boons.begin(), boons.end(), boon));
    BoonRemoved.Invoke(boon);
}

bool BoonHolder::CanGetBoon(const BoonDefinition* boon) const {
    if (!boon) return false;
    auto it = boonStackCount.find(boon);
    // The limit matters only for a boon already held; one not held goes straight on to the trait
    // and prerequisite tests.
    if (it != boonStackCount.end() && it->second >= boon->StackLimit()) return false;
    return HasTraits(boon->RequiredTraits()) && HasPrerequisite(boon->Prerequisite());
}

int32_t BoonHolder::GetBoonStackCount(const BoonDefinition* boon) const {
    auto it = boonStackCount.find(boon);
    return it == boonStackCount.end() ? 0 : it->second;
}

// Changes the count of a held boon only and raises no event, so a caller that wants the new level
// to take effect must pass it on itself, for instance through OnBoonLevelChange.
void BoonHolder::SetBoonStackCount(const BoonDefinition* boon, int32_t count) {
    auto it = boonStackCount.find(boon);
    if (it == boonStackCount.end()) return;
    if (count < 1) {
        // Held boons count at least one; removal is RemoveBoon's.
        engine::Debug::LogWarning("[BoonHolder] Refused stack count " + std::to_string(count) +
                                      " for " + boon->DisplayName(),
                                  this);
        return;
    }
    it->second = count;
}

bool BoonHolder::HasPrerequisite(const BoonDefinition* prerequisite) const {
    return !prerequisite || Holds(prerequisite);
}

bool BoonHolder::HasTraits(const std::vector<BoonTrait*>& traits) const {
    for (const BoonTrait* t : traits)
        if (!HasTrait(t)) return false;
    return true;
}

bool BoonHolder::HasTrait(const BoonTrait* trait) const {
    if (!trait) return true;  // an empty slot in data asks for nothing
    // A more specific trait satisfies a general demand, but not the reverse: if B lies below A, a
    // holder with B passes a test for A, while one with A fails a test for B.
    for (const BoonTrait* t : _traits)
        if (t && (t == trait || trait->IsASuperTypeOf(t))) return true;
    engine::Debug::Log(
        GetObject().Name() + " does not have trait " + trait->Name() + " (BoonSystem.BoonTrait)",
        this);
    return false;
}

void BoonHolder::AddTrait(BoonTrait* trait) {
    // A trait already covered by a held subtype is not added either, because HasTrait accepts it.
    if (!trait || HasTrait(trait)) return;
    _traits.push_back(trait);
}

void BoonHolder::RemoveTrait(BoonTrait* trait) {
    // Removes the first exact match only; held subtypes of the trait stay.
    auto it = std::find(_traits.begin(), _traits.end(), trait);
    if (it != _traits.end()) _traits.erase(it);
}

void BoonHolder::RequestBoons() {
    BoonHolder* holder = GetComponent<BoonHolder>();
    engine::Debug::Log("About to request " + GetObject().Name(), this);
    // Asks for three boons, with no selection pool to narrow the draw.
    BoonEvents::Of(GetObject().GetWorld()).BoonsRequested.Raise({3, holder, std::nullopt});
}

namespace {
// Kept in the world's context rather than in a static, so each world has its own manager.
struct BoonManagerOfWorld {
    BoonManager* instance = nullptr;
};
}  // namespace

BoonManager* BoonManager::Instance() {
    engine::World* w = engine::World::Current();
    auto* slot = w ? w->FindContext<BoonManagerOfWorld>() : nullptr;
    return slot ? slot->instance : nullptr;
}

// Returns a copy of the list, empty when there is no manager.
std::vector<BoonSystem::BoonPool*> BoonManager::Pools() {
    BoonManager* m = Instance();
    return m ? m->_pools : std::vector<BoonSystem::BoonPool*>{};
}

void BoonManager::Awake() {
    // A manager that wakes later in the same world takes over the slot.
    GetObject().GetWorld().Context<BoonManagerOfWorld>().instance = this;
    engine::Ref<BoonManager> self(this);
    subscription_ = BoonEvents::Of(GetObject().GetWorld()).BoonsRequested.Subscribe(
        [self](const BoonSystem::EventBoonsRequested& request) {
            BoonManager* m = self.Get();
            if (!m) return;
            // Points into the request, which outlives this call; null means that no selection pool
            // was given.
            const std::vector<BoonDefinition*>* specific =
                request.SelectionPool ? &*request.SelectionPool : nullptr;
            auto offer =
                BoonSystem::Boons::GetBoons(m->_pools, request.total, request.holder, specific);
            BoonSystem::EventBoonsRequestFulfilled message;
            message.holder = request.holder;
            for (const auto& e : offer) message.boons.push_back(e.obj);
            BoonEvents::Of(m->GetObject().GetWorld()).BoonsRequestFulfilled.Raise(message);
        });
}

void BoonManager::OnDestroy() {
    // Only its own listener: the selection screen lives in a scene that
    // outlasts the stage and must keep hearing offers.
    BoonEvents::Of(GetObject().GetWorld()).BoonsRequested.Unsubscribe(subscription_);
    auto& slot = GetObject().GetWorld().Context<BoonManagerOfWorld>();
    // Another manager may have taken the slot since, and its entry must survive this one's end.
    if (slot.instance == this) slot.instance = nullptr;
}

void RegisterBoonHolder(rt::TypeRegistry& reg) {
    constexpr const char* kModule = "Game";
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
}
