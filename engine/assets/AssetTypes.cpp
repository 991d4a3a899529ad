#include "engine/assets/AssetTypes.h"

#include "engine/assets/DataAsset.h"
#include "engine/assets/PersistentEvent.h"
#include "engine/assets/ValueCodec.h"

namespace engine {

void RegisterAssetTypes() {
    auto& reg = rt::TypeRegistry::Instance();
    reg.Register<DataAsset>("Engine.DataAsset", "Engine").Abstract();
    // Made from "template:" files only, never by a "type:" tag.
    reg.Register<Template>("Engine.Template", "Engine").Base<DataAsset>().Factory(nullptr);
    RegisterBuiltinCodecs();
    RegisterPersistentEventCodec();
}

}  // namespace engine
