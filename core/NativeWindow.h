#pragma once

namespace cmn
{
/** The global setting "native_window": true asks for the system's own title bar on the stand-alone
    window. An absent or non-boolean value counts as false. Loads the settings file when needed.
    Message thread only.
*/
bool isNativeWindow();
} // namespace cmn
