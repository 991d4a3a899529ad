/*
 * Counts holders, changing the count before raising an event, and raises only when it leaves or
 * reaches zero.
 */
#include "sdk/core/Helpers/Semaphore.h"

#include "sdk/core/Exceptions.h"

namespace Quorvane {

void Semaphore::Raise() {
    if (value_++ == 0) locked_.Raise();
}

void Semaphore::Release() {
    if (value_ == 0) {
        Exceptions::Throw(rt::Exception("Semaphore exception: Value is 0 when trying to release"));
        return;
    }
    if (--value_ == 0) unlocked_.Raise();
}

}  // namespace Quorvane
