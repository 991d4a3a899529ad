/*
 * Makes, announces and destroys the copies a template pool hands out, while the base pool keeps
 * the idle stack and the count. A constructor fixes the source, either a live object or a loaded
 * template file. The base's Get and Populate call CreateElement when they need a new copy, and its
 * Release and Clear get rid of copies through DestroyElement. Elements are Refs, so the hooks
 * resolve them again and skip the callback when nothing is there.
 */
#include "sdk/core/Pools/TemplateObjectPool.h"

#include <string>

#include "engine/assets/AssetError.h"
#include "engine/assets/DataAsset.h"
#include "engine/assets/Instantiate.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "runtime/core/Exceptions.h"
#include "runtime/core/TypeRegistry.h"
#include "sdk/core/Exceptions.h"

namespace Quorvane {

TemplateObjectPool::TemplateObjectPool(std::string_view resourcePath, engine::Object* parent,
                                       bool applyScale, Callbacks callbacks)
    : parent_(parent), applyScale_(applyScale), callbacks_(std::move(callbacks)) {
    try {
        // Only the address is kept and nothing here frees it, so the loaded template has to
        // outlive the pool.
        templateAsset_ = &engine::Assets::LoadTemplate(resourcePath);
    } catch (const engine::AssetError&) {
        Exceptions::Throw(rt::ArgumentException("Resource Load Exception. The resource under " +
                                                std::string(resourcePath) + " can't be found!"));
    }
}

TemplateObjectPool::TemplateObjectPool(engine::Object* templateObject, engine::Object* parent,
                                       bool applyScale, Callbacks callbacks)
    : templateObject_(templateObject),
      parent_(parent),
      applyScale_(applyScale),
      callbacks_(std::move(callbacks)) {
    if (!templateObject)
        Exceptions::Throw(rt::ArgumentNullException(
            "template", "Object pool needs a template that is not a null reference."));
}

// Matches by assignability, so a component derived from the wanted type counts. Only the root's
// types are looked at, and a type the registry does not know gives false.
bool TemplateObjectPool::TemplateAssetHas(const std::type_info& component) const {
    if (!templateAsset_) return false;
    const rt::TypeInfo* wanted = rt::TypeRegistry::Instance().Find(std::type_index(component));
    if (!wanted) return false;
    for (const rt::TypeInfo* t : templateAsset_->Summary().rootTypes)
        if (t && t->IsAssignableTo(*wanted)) return true;
    return false;
}

void ThrowTemplateWithoutComponent(const std::type_info& type) {
    const rt::TypeInfo* info = rt::TypeRegistry::Instance().Find(std::type_index(type));
    Exceptions::Throw(rt::ArgumentException("The template has no component of type " +
                                            (info ? info->fullName : std::string(type.name())) +
                                            "."));
}

engine::Ref<engine::Object> TemplateObjectPool::CreateElement() {
    engine::Transform* parent = parent_ ? &parent_->GetTransform() : nullptr;
    const glm::vec3 origin(0.0f);
    const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);
    engine::Object* instance = nullptr;
    glm::vec3 scale(1.0f);
    if (engine::Object* original = templateObject_.Get()) {
        scale = original->GetTransform().LocalScale();
        instance = &engine::Instantiate(*original, origin, identity, parent);
    } else if (templateAsset_) {
        instance = &engine::Instantiate(*templateAsset_, origin, identity, parent);
        scale = instance->GetTransform().LocalScale();
    } else {
        return {};
    }
    // With applyScale_ the copy takes the template's local scale: a live template at (2, 2, 2)
    // gives copies at (2, 2, 2) relative to their parent.
    if (applyScale_) instance->GetTransform().SetLocalScale(scale);
    if (callbacks_.objectCreated) callbacks_.objectCreated(*instance);
    return instance;
}

void TemplateObjectPool::DestroyElement(engine::Ref<engine::Object>& element) {
    engine::Object* instance = element.Get();
    if (!instance) return;
    if (callbacks_.willDestroyObject) callbacks_.willDestroyObject(*instance);
    // Release also sends elements here whose destroy is already pending; they still get the
    // callback but are not destroyed twice.
    if (!instance->IsDestroyed()) instance->GetWorld().Destroy(*instance);
}

void TemplateObjectPool::OnObjectTaken(engine::Ref<engine::Object>& element) {
    if (engine::Object* o = element.Get(); o && callbacks_.objectTaken) callbacks_.objectTaken(*o);
}

// For an element over the idle limit this runs before DestroyElement, so objectReturned comes
// ahead of willDestroyObject.
void TemplateObjectPool::OnObjectReturned(engine::Ref<engine::Object>& element) {
    if (engine::Object* o = element.Get(); o && callbacks_.objectReturned)
        callbacks_.objectReturned(*o);
}

}  // namespace Quorvane
