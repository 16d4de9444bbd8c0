/*
 * Hands withOwnDisplayConnection a callback that sends a plain map or unmap request for the
 * component's window on the connection it is given, and returns that helper's result unchanged;
 * the component's own visibility is not touched.
 */
#include "widgets/render/WindowManagerStandIn.h"

#include "support/DisplayInput.h"

#include <X11/Xlib.h>

namespace fmtest
{
bool setMappedBehindJuce (juce::Component& onDesktop, bool mapped)
{
    return withOwnDisplayConnection (onDesktop,
                                     [mapped] (Display* display, ::Window window)
                                     {
                                         if (mapped)
                                             XMapWindow (display, window);
                                         else
                                             XUnmapWindow (display, window);
                                     });
}
} // namespace fmtest
