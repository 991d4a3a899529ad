#include "engine/core/Registration.h"

#include "engine/core/Math.h"
#include "engine/core/Transform.h"

namespace engine {

void RegisterEngineTypes() {
    auto& reg = rt::TypeRegistry::Instance();
    reg.Register<Component>("Engine.Component", "Engine").Abstract();
    // SetEnabled is bindable: data switches renderers and colliders on and off.
    RegisterComponent<Behaviour>("Engine.Behaviour", "Engine")
        .Base<Component>()
        .Abstract()
        .Method("SetEnabled", &Behaviour::SetEnabled);
    // Made with its object, never by name; its pose is data.
    RegisterComponent<Transform>("Engine.Transform", "Engine")
        .Base<Component>()
        .Factory(nullptr)
        .Field("localPosition", &Transform::localPosition_)
        .Field("localRotation", &Transform::localRotation_)
        .Field("localScale", &Transform::localScale_);
}

}  // namespace engine
