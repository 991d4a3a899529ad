#pragma once
// A pool of copies of a template object: a live object used as a template,
// or a template file under the data folder. Copies are made at the origin
// under an optional parent; switching them on and off is left to the
// callbacks.

#include <functional>
#include <typeinfo>
#include <string_view>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "sdk/core/Pools/ObjectPool.h"

namespace engine {
class Template;
}

namespace Quorvane {

class TemplateObjectPool : public BaseObjectPool<engine::Ref<engine::Object>> {
public:
    using Callback = std::function<void(engine::Object&)>;
    struct Callbacks {
        Callback objectCreated;
        Callback willDestroyObject;
        Callback objectTaken;
        Callback objectReturned;
    };

    // A template file that cannot be loaded is an ArgumentException
    // "Resource Load Exception. The resource under <path> can't be found!"
    // through Exceptions::Throw; without a template the pool makes nothing.
    TemplateObjectPool(std::string_view resourcePath, engine::Object* parent, bool applyScale,
                       Callbacks callbacks = {});
    TemplateObjectPool(engine::Object* templateObject, engine::Object* parent, bool applyScale,
                       Callbacks callbacks = {});

    bool HasTemplate() const { return templateAsset_ || templateObject_.IsAlive(); }
    engine::Object* TemplateObject() const { return templateObject_.Get(); }
    const engine::Template* TemplateAsset() const { return templateAsset_; }

    // Null when there is no template to copy.
    engine::Object* GetObject() { return Get().Get(); }
    void ReleaseObject(engine::Object* instance) {
        Release(engine::Ref<engine::Object>(instance));
    }

protected:
    engine::Ref<engine::Object> CreateElement() override;
    void DestroyElement(engine::Ref<engine::Object>& element) override;
    void OnObjectTaken(engine::Ref<engine::Object>& element) override;
    void OnObjectReturned(engine::Ref<engine::Object>& element) override;

    // Whether the template file's root carries a component of this type.
    bool TemplateAssetHas(const std::type_info& component) const;

private:
    const engine::Template* templateAsset_ = nullptr;
    engine::Ref<engine::Object> templateObject_;
    engine::Ref<engine::Object> parent_;
    bool applyScale_ = false;
    Callbacks callbacks_;
};

// "The template has no component of type <name>." as an ArgumentException
// through Exceptions::Throw.
void ThrowTemplateWithoutComponent(const std::type_info& type);

// The same, handing out and taking back a component of the copies.
template <class C>
class TemplateComponentPool : public TemplateObjectPool {
public:
    // A template without a C is an ArgumentException naming the type,
    // through Exceptions::Throw.
    template <class Source>
    TemplateComponentPool(Source source, engine::Object* parent, bool applyScale,
                          Callbacks callbacks = {})
        : TemplateObjectPool(source, parent, applyScale, std::move(callbacks)) {
        bool has = TemplateObject() ? TemplateObject()->GetComponent<C>() != nullptr
                                    : TemplateAssetHas(typeid(C));
        if (HasTemplate() && !has) ThrowTemplateWithoutComponent(typeid(C));
    }

    C* GetComponent() {
        engine::Object* o = GetObject();
        return o ? o->GetComponent<C>() : nullptr;
    }
    void ReleaseComponent(C* component) {
        if (component) ReleaseObject(&component->GetObject());
    }
};

}  // namespace Quorvane
