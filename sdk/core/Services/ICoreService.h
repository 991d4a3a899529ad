#pragma once
// The life-cycle contract every SDK service implements. The registry drives a
// service only through ICoreServiceBase; ICoreService marks the types it
// discovers and hands out.

#include "runtime/core/Event.h"
#include "runtime/core/Reflected.h"

namespace Quorvane {

// Virtual bases throughout, so that a service class can derive from its base
// class and from any number of service interfaces and still be one object.
class ICoreServiceBase : public virtual rt::Reflected {
public:
    virtual bool IsInitialized() const = 0;
    virtual void Initialize() = 0;
    virtual void Deinitialize() = 0;
};

class ICoreService : public virtual ICoreServiceBase {};

// A service that finishes its initialisation later and says so by events.
class IAsyncCoreService : public virtual ICoreService {
public:
    virtual rt::Event<>& WillInitialize() = 0;
    virtual rt::Event<>& InitializationSucceeded() = 0;
    virtual rt::Event<>& InitializationFailed() = 0;
    virtual rt::Event<>& WillDeinitialize() = 0;
    virtual rt::Event<>& Deinitialized() = 0;
};

}  // namespace Quorvane
