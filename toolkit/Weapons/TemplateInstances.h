#pragma once
// Where a component template is expected (a launcher's projectile template)
// but data names a template asset: one live copy of the asset per world
// stands in for it. The copies sit under an inactive holder kept across
// scene loads, so they never run themselves, while copies made from them
// are active.

#include <string>

#include "engine/assets/DataAsset.h"
#include "engine/core/Object.h"

namespace Gearkit::Actors {

// The stand-in object of `t` in the current world, made on first use.
engine::Object& TemplateInstance(const engine::Template& t);

// Its first T (the root's first, else a descendant's), or none.
template <class T>
T* TemplateInstance(const engine::Template& t) {
    engine::Object& o = TemplateInstance(t);
    if (T* c = o.GetComponent<T>()) return c;
    return o.GetComponentInChildren<T>(true);
}

}  // namespace Gearkit::Actors
