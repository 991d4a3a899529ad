#include "sdk/core/Components/HostComponent.h"

#include "engine/core/Debug.h"
#include "sdk/core/Threading/ThreadUtility.h"

namespace Quorvane::Engine {

void HostComponent::Update() {
    // A throwing handler must not keep the queue from running this frame.
    engine::Guarded(TryGetObject(), [this] { frameTick_.Raise(); });
    Threading::ThreadUtility::InvokeAwaitingCallbacks();
}

void HostComponent::LateUpdate() {
    lateFrameTick_.Raise();
}

}  // namespace Quorvane::Engine
