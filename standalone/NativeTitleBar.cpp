/*
 * Leaves the window untouched and only marks both arguments as used.
 */
#include "standalone/NativeTitleBar.h"

namespace cmn
{
void setNativeTitleBarTransparent (juce::Component& window, bool transparent)
{
    juce::ignoreUnused (window, transparent);
}
} // namespace cmn
