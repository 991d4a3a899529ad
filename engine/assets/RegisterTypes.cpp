/*
 * Runs the asset layer's registration steps in order: data asset types, built-in codecs,
 * persistent event codec.
 */
#include "engine/assets/RegisterTypes.h"

#include "engine/assets/PersistentEvent.h"
#include "engine/assets/ValueCodec.h"

namespace engine {

void RegisterAssetTypes() {
    RegisterDataAsset(rt::TypeRegistry::Instance());
    RegisterBuiltinCodecs();
    RegisterPersistentEventCodec();
}

}  // namespace engine
