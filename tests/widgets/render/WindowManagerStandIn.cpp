#include "widgets/render/WindowManagerStandIn.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace fmtest
{
bool setMappedBehindJuce (juce::Component& onDesktop, bool mapped)
{
    auto* peer = onDesktop.getPeer();
    if (peer == nullptr || peer->getNativeHandle() == nullptr)
        return false;

    const auto* name = std::getenv ("DISPLAY"); // as JUCE opens it
    auto* display = XOpenDisplay (name != nullptr ? name : ":0.0");
    if (display == nullptr)
        return false;

    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    if (mapped)
        XMapWindow (display, window);
    else
        XUnmapWindow (display, window);
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}
} // namespace fmtest
