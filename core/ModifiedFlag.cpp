#include "core/ModifiedFlag.h"

#include "core/StateChange.h"

namespace krm
{
void ModifiedFlag::set (bool newValue)
{
    value.store (newValue);
    notify();
}

void ModifiedFlag::markModified()
{
    if (!value.exchange (true))
        notify();
}

void ModifiedFlag::notify()
{
    // Inside a change of the saved state, whoever shows the flag hears of it once the change is over.
    callAfterStateChange ([this] { deferred.callOnMessageThread ([this] { changed(); }); });
}
} // namespace krm
