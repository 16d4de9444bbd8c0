/*
 * Looks the setting up afresh on each call, caching nothing here.
 */
#include "core/NativeWindow.h"

#include "core/SettingsFile.h"

namespace cmn
{
bool isNativeWindow()
{
    return (bool) SettingsFile::getInstance()->getValue ("native_window");
}
} // namespace cmn
