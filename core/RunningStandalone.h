#pragma once

namespace cmn
{
/** True once the stand-alone application has started (it sets the flag before anything else is created,
    and again just before it creates the processor). The processor reads it to record its wrapper type.
    A plain flag: it is written and read on the message thread only. False in a plug-in and in tests.
*/
extern bool isRunningStandalone;
} // namespace cmn
