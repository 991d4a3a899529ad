#include "engine/render/Drawable.h"

#include <algorithm>
#include "engine/render/RegisterTypes.h"

namespace engine {

namespace {
std::vector<Drawable*>& Listed() {
    static std::vector<Drawable*> list;
    return list;
}
}  // namespace

Drawable::Drawable() {
    Listed().push_back(this);
}

Drawable::~Drawable() {
    auto& l = Listed();
    // Newest first: pooled and short-lived drawables sit at the back.
    for (size_t i = l.size(); i-- > 0;)
        if (l[i] == this) {
            l.erase(l.begin() + ptrdiff_t(i));
            break;
        }
}

std::vector<Drawable*> Drawable::ActiveIn(const World& world) {
    std::vector<Drawable*> out;
    for (auto* d : Listed()) {
        const Object* o = d->TryGetObject();
        if (o && &o->GetWorld() == &world && d->IsEffectivelyEnabled() && !d->IsDestroyed())
            out.push_back(d);
    }
    return out;
}

}  // namespace engine

namespace engine {

void RegisterDrawable(rt::TypeRegistry& reg) {
    RegisterComponent<Drawable>("Engine.Drawable", "Engine")
        .Base<Behaviour>()
        .Field("sortingOrder", &Drawable::sortingOrder);
}

}  // namespace engine
