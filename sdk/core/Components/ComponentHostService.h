/*
 * Ties the service interface to one HostComponent, looked up through Behaviour() at the moment of
 * each call. The order is InitializeService, then subscriptions, routines and delays, then
 * DeinitializeService. Routines with a completion callback and delays are also tracked by handle,
 * so that they can be cancelled, or forgotten once done.
 */
#pragma once

#include <unordered_map>
#include <vector>

#include "engine/core/Ref.h"
#include "sdk/core/Components/HostComponent.h"
#include "sdk/core/Components/IComponentHostService.h"
#include "sdk/core/Services/CoreService.h"

namespace Quorvane::Engine {

class ComponentHostService : public CoreService, public virtual IComponentHostService {
public:
    static constexpr const char* HostObjectName = "ComponentHost";

    // Runs the main-thread queue once, so that work queued before the host
    // existed is not kept waiting.
    ComponentHostService();
    ~ComponentHostService() override;

    // The host component; null before initialisation and once destroyed.
    HostComponent* Behaviour() const { return behaviour_.Get(); }

    rt::Subscription AddFrameTick(std::function<void()> handler) override;
    void RemoveFrameTick(rt::Subscription token) override;
    rt::Subscription AddLateFrameTick(std::function<void()> handler) override;
    void RemoveLateFrameTick(rt::Subscription token) override;
    rt::Subscription AddPauseChanged(std::function<void(bool)> handler) override;
    void RemovePauseChanged(rt::Subscription token) override;
    rt::Subscription AddFocusChanged(std::function<void(bool)> handler) override;
    void RemoveFocusChanged(rt::Subscription token) override;
    rt::Subscription AddQuitting(std::function<void()> handler) override;
    void RemoveQuitting(rt::Subscription token) override;
    rt::Subscription AddHostDisabled(std::function<void()> handler) override;
    void RemoveHostDisabled(rt::Subscription token) override;

    void InvokeAfterRealtime(float seconds, DelayedCallback callback) override;
    void InvokeAfter(float seconds, DelayedCallback callback) override;
    void CancelInvokeAfter(const DelayedCallback& callback) override;

    engine::RoutineHandle StartRoutine(engine::Routine routine) override;
    engine::RoutineHandle StartRoutine(engine::Routine routine,
                                       RoutineCompleted completed) override;
    void StopRoutine(const engine::RoutineHandle& routine) override;

protected:
    // False means that no component was made and the service stays without a host.
    bool InitializeService() override;
    void DeinitializeService() override;

private:
    struct Completion;
    // Static, so the coroutine frame holds no implicit pointer to the service, only the guarded
    // one in Completion.
    static engine::Routine RunThenNotify(engine::Routine inner,
                                         std::shared_ptr<Completion> completion);
    void Invoke(float seconds, bool realtime, DelayedCallback callback);
    void RoutineFinished(const engine::RoutineHandle& handle);
    // The key is the callback's address, as in invokeAfterCallbackMap_.
    void DelayFinished(const void* key, const engine::RoutineHandle& handle);

    // A Ref and not a plain pointer, because the object can be destroyed in the world while the
    // service still exists.
    engine::Ref<HostComponent> behaviour_;
    // Routines started with a completion callback.
    std::vector<engine::RoutineHandle> callbackCoroutines_;
    // The pending delays of each callback.
    std::unordered_map<const void*, std::vector<engine::RoutineHandle>> invokeAfterCallbackMap_;
    // Only its lifetime matters, the number is not read. Weak copies expire with the service;
    // being declared last, it is the first member to be destroyed.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace Quorvane::Engine
