/*
 * Drops an undelivered update before the base class destructor runs.
 */
#include "core/FlaggedAsyncUpdater.h"

FlaggedAsyncUpdater::~FlaggedAsyncUpdater()
{
    cancelPendingUpdate();
}
