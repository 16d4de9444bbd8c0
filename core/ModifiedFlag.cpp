#include "core/ModifiedFlag.h"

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
    deferred.callOnMessageThread ([this] { changed(); });
}
} // namespace krm
