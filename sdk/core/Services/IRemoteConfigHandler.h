#pragma once
// Brings remote changes of the configuration document into the core. The
// core creates it by name before starting the services and may wait for it.

#include <functional>

#include "runtime/core/Reflected.h"

namespace Quorvane {

class IRemoteConfigHandler : public virtual rt::Reflected {
public:
    // Either callback may be empty.
    virtual void Initialize(std::function<void()> ready) = 0;
    virtual void Deinitialize(std::function<void()> done) = 0;
};

}  // namespace Quorvane
