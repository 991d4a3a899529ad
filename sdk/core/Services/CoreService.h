#pragma once
// The two bases of SDK services: CoreService finishes at once, AsyncCoreService
// finishes later through a callback that the base turns into events.

#include <functional>
#include <memory>
#include <string>

#include "sdk/core/Services/ICoreService.h"

namespace Quorvane {

class CoreService : public virtual ICoreService {
public:
    bool IsInitialized() const override { return isInitialized_; }
    // Refused with a warning when already initialised.
    void Initialize() final;
    // Refused with a warning when not initialised.
    void Deinitialize() final;

protected:
    // True when the service is ready.
    virtual bool InitializeService() = 0;
    virtual void DeinitializeService() = 0;

private:
    bool isInitialized_ = false;
};

class AsyncCoreService : public virtual IAsyncCoreService {
public:
    using InitializeCallback = std::function<void(bool)>;
    using DeinitializeCallback = std::function<void()>;

    bool IsInitialized() const override { return isInitialized_; }
    // Raises WillInitialize, then starts the service; its callback raises
    // InitializationSucceeded or InitializationFailed.
    void Initialize() final;
    // Raises WillDeinitialize, then stops the service; its callback raises
    // Deinitialized. When not initialised, warns and raises Deinitialized at
    // once, so that nobody waiting for it is left waiting.
    void Deinitialize() final;

    rt::Event<>& WillInitialize() override { return willInitialize_; }
    rt::Event<>& InitializationSucceeded() override { return initializationSucceeded_; }
    rt::Event<>& InitializationFailed() override { return initializationFailed_; }
    rt::Event<>& WillDeinitialize() override { return willDeinitialize_; }
    rt::Event<>& Deinitialized() override { return deinitialized_; }

protected:
    // Call `done` once, now or later, on the main thread. Later calls of the
    // same callback are ignored.
    virtual void InitializeService(InitializeCallback done) = 0;
    virtual void DeinitializeService(DeinitializeCallback done) = 0;

private:
    bool isInitialized_ = false;
    std::shared_ptr<int> alive_ =
        std::make_shared<int>(0);  // callbacks outliving the service do nothing
    rt::Event<> willInitialize_;
    rt::Event<> initializationSucceeded_;
    rt::Event<> initializationFailed_;
    rt::Event<> willDeinitialize_;
    rt::Event<> deinitialized_;
};

// The registered full name of a service's class, for messages.
std::string ServiceClassName(const rt::Reflected& service);

}  // namespace Quorvane
