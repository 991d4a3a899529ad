#pragma once
// A counting lock flag: raised by nested holders, free again when the last
// one releases. Main thread only.

#include <cstdint>

#include "runtime/core/Event.h"

namespace Quorvane {

class Semaphore {
public:
    int32_t Value() const { return value_; }
    bool IsUnlocked() const { return value_ == 0; }
    bool IsLocked() const { return value_ != 0; }

    // The first raise announces Locked.
    void Raise();
    // The last release announces Unlocked. Releasing a free semaphore is an
    // error (through Exceptions::Throw) and changes nothing.
    void Release();

    rt::Event<>& Locked() { return locked_; }
    rt::Event<>& Unlocked() { return unlocked_; }

private:
    int32_t value_ = 0;
    rt::Event<> locked_;
    rt::Event<> unlocked_;
};

}  // namespace Quorvane
