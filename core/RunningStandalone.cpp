#include "core/RunningStandalone.h"

namespace cmn
{
bool isRunningStandalone = false;
} // namespace cmn
