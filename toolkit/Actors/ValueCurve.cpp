/*
 * Registers the ValueCurve asset under its full name with DataAsset as its base, listing the
 * scales and the curve that Evaluate uses together with the authoring preview fields.
 */
#include "toolkit/Actors/ValueCurve.h"
#include "toolkit/RegisterTypes.h"

namespace Gearkit {

void RegisterValueCurve(rt::TypeRegistry& reg) {
    using namespace Actors;
    constexpr const char* kModule = "Gearkit";
    reg.Register<ValueCurve>("Gearkit.Actors.ValueCurve", kModule)
        .Base<engine::DataAsset>()
        .Field("scaleX", &ValueCurve::scaleX)
        .Field("scaleY", &ValueCurve::scaleY)
        .Field("curve", &ValueCurve::curve)
        .Field("eval", &ValueCurve::eval)
        .Field("roundToInt", &ValueCurve::roundToInt)
        .Field("result", &ValueCurve::result);
}

}  // namespace Gearkit
