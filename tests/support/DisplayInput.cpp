/*
 * Drives a JUCE window from outside, through short-lived X connections separate from the one JUCE
 * uses, so that input reaches the application by way of the X server. There are two routes. Events
 * built by hand are sent straight to a component's desktop window, whatever has the focus or lies
 * under the pointer, while the XTest calls act as the real mouse and keyboard, so the server picks
 * the receiver. Two further functions read back screen pixels and the clipboard's owner. A true
 * result means that the server took the requests, not that the application has handled them; its
 * message loop must still run.
 */
#include "support/DisplayInput.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <functional>

namespace fmtest
{
namespace
{
/** Runs `use` with an X connection of its own and waits until the server has taken everything; false when there is
    no X display or `use` says so. */
bool withDisplay (const std::function<bool (Display*)>& use)
{
    const auto* name = std::getenv ("DISPLAY"); // as JUCE opens it
    auto* display = XOpenDisplay (name != nullptr ? name : ":0.0");
    if (display == nullptr)
        return false;

    const auto done = use (display);
    // Requests are buffered and handled asynchronously, so this round trip makes sure that the
    // server has processed them before the caller goes on. It also keeps input from successive
    // connections in order.
    XSync (display, False);
    XCloseDisplay (display);
    return done;
}

// The four output values are required by the call but not needed here; only the presence of the
// extension counts.
bool hasTestExtension (Display* display)
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor);
}
} // namespace

bool withOwnDisplayConnection (juce::Component& onDesktop,
                               const std::function<void (_XDisplay* display, unsigned long window)>& use)
{
    // There is no peer until the component or one of its parents is on the desktop, and so no
    // window to send to.
    auto* peer = onDesktop.getPeer();
    if (peer == nullptr || peer->getNativeHandle() == nullptr)
        return false;

    // On X11 the native handle is the window's numeric ID carried in a pointer, hence the cast
    // through an integer of pointer size.
    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    return withDisplay (
        [&] (Display* display)
        {
            use (display, window);
            return true;
        });
}

namespace
{
/** The point in the desktop window's own pixels and on the screen. */
struct WindowPoint
{
    juce::Point<int> inWindow, onScreen;
};

// A button event carries both positions: one relative to the top-level component, whose window
// receives it, and one relative to the root window. The callers work them out before opening their
// connection.
WindowPoint locate (juce::Component& c, juce::Point<int> localPoint)
{
    auto& top = *c.getTopLevelComponent();
    return {top.getLocalPoint (&c, localPoint), c.localPointToGlobal (localPoint)};
}

void warp (Display* display, juce::Point<int> onScreen)
{
    // With no source window the move is unconditional, and with the root as destination the
    // coordinates are absolute.
    XWarpPointer (display, 0, DefaultRootWindow (display), 0, 0, 0, 0, onScreen.x, onScreen.y);
}

// Sends a synthetic left-button event to the given window. It leaves the server's own button state
// unchanged, so the state field has to be filled in by hand: empty for a press, Button1Mask for a
// release, because by then the button is already down.
void sendButton (Display* display, ::Window window, const WindowPoint& at, bool press)
{
    XEvent event{};
    auto& b = event.xbutton;
    b.type = press ? ButtonPress : ButtonRelease;
    b.display = display;
    b.window = window;
    b.root = DefaultRootWindow (display);
    b.time = CurrentTime;
    b.x = at.inWindow.x;
    b.y = at.inWindow.y;
    b.x_root = at.onScreen.x;
    b.y_root = at.onScreen.y;
    b.state = press ? 0 : Button1Mask; // the state before the event
    b.button = Button1;
    b.same_screen = True;
    XSendEvent (display, window, True, press ? ButtonPressMask : ButtonReleaseMask, &event);
}

// Like sendButton, but for a key, and the window needs no keyboard focus. The modifier state stays
// zero, so the key arrives as if pressed alone. The event carries a keycode, looked up in the
// server's current keyboard map.
void sendKey (Display* display, ::Window window, KeySym keysym, bool press)
{
    XEvent event{};
    auto& k = event.xkey;
    k.type = press ? KeyPress : KeyRelease;
    k.display = display;
    k.window = window;
    k.root = DefaultRootWindow (display);
    k.time = CurrentTime;
    k.same_screen = True;
    k.keycode = XKeysymToKeycode (display, keysym);
    XSendEvent (display, window, True, press ? KeyPressMask : KeyReleaseMask, &event);
}
} // namespace

bool movePointerOnDisplay (juce::Component& c, juce::Point<int> localPoint)
{
    const auto at = locate (c, localPoint);
    return withOwnDisplayConnection (c, [&] (Display* display, ::Window) { warp (display, at.onScreen); });
}

bool clickOnDisplay (juce::Component& c, juce::Point<int> localPoint)
{
    const auto at = locate (c, localPoint);
    return withOwnDisplayConnection (c,
                                     [&] (Display* display, ::Window window)
                                     {
                                         // The pointer moves first, so that it already rests on
                                         // the target when the application handles the press.
                                         warp (display, at.onScreen);
                                         sendButton (display, window, at, true);
                                         sendButton (display, window, at, false);
                                     });
}

// Leaves the button down as far as the application can tell, since no release follows;
// clickOnDisplay is the complete click.
bool pressOnDisplay (juce::Component& c, juce::Point<int> localPoint)
{
    const auto at = locate (c, localPoint);
    return withOwnDisplayConnection (c,
                                     [&] (Display* display, ::Window window)
                                     {
                                         warp (display, at.onScreen);
                                         sendButton (display, window, at, true);
                                     });
}

bool pressEscapeOnDisplay (juce::Component& c)
{
    return withOwnDisplayConnection (c,
                                     [] (Display* display, ::Window window)
                                     {
                                         sendKey (display, window, XK_Escape, true);
                                         sendKey (display, window, XK_Escape, false);
                                     });
}

// Presses and releases a key by its X keysym name, such as "space" or "a", through XTest, so it
// goes to whichever window has the focus. No modifier is held: a symbol that needs Shift would
// arrive as the unshifted one on its key.
bool pressKeyOnKeyboard (const char* keyName)
{
    const auto keysym = XStringToKeysym (keyName);
    if (keysym == NoSymbol)
        return false;

    return withDisplay (
        [keysym] (Display* display)
        {
            const auto keycode = XKeysymToKeycode (display, keysym);
            // The checks run left to right: no fake event is requested unless the extension exists
            // and some key carries the symbol.
            return hasTestExtension (display) && keycode != 0 &&
                   XTestFakeKeyEvent (display, keycode, True, CurrentTime) &&
                   XTestFakeKeyEvent (display, keycode, False, CurrentTime);
        });
}

bool typeOnKeyboard (const juce::String& text)
{
    for (auto ch : text)
    {
        // Only characters that need no Shift are accepted. The test is made per character, so "aB"
        // types the a and then returns false.
        if (!juce::CharacterFunctions::isLowerCase (ch) && !juce::CharacterFunctions::isDigit (ch) && ch != ' ')
            return false;
        const auto keyName = ch == ' ' ? juce::String ("space") : juce::String::charToString (ch);
        if (!pressKeyOnKeyboard (keyName.toRawUTF8()))
            return false;
    }
    return true;
}

// Moves the real pointer and clicks with the left button; zero clicks only move it. Screen -1
// stands for the one the pointer is on.
bool clickOnScreen (juce::Point<int> onScreen, int clicks, int gapMs)
{
    return withDisplay (
        [&] (Display* display)
        {
            if (!hasTestExtension (display) || !XTestFakeMotionEvent (display, -1, onScreen.x, onScreen.y, CurrentTime))
                return false;
            for (int i = 0; i < clicks; ++i)
                if (!XTestFakeButtonEvent (display, Button1, True, i == 0 ? CurrentTime : (unsigned long) gapMs) ||
                    !XTestFakeButtonEvent (display, Button1, False, CurrentTime))
                    return false;
            return true;
        });
}

// Gives a null image when there is no display or the pixels cannot be read. The area must lie
// wholly on the screen, or XGetImage raises a BadMatch error.
juce::Image grabScreenArea (juce::Rectangle<int> area)
{
    juce::Image image;
    withDisplay (
        [&] (Display* display)
        {
            auto* pixels = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                      (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap);
            if (pixels == nullptr)
                return false;

            // The image is not cleared first, because the loops below write every pixel.
            image = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
            const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                {
                    const auto p = XGetPixel (pixels, x, y);
                    // The fixed shifts expect eight bits per channel with red on top and blue at
                    // the bottom: 0x336699 gives red 0x33, green 0x66 and blue 0x99.
                    bitmap.setPixelColour (x, y,
                                           juce::Colour ((juce::uint8) ((p & pixels->red_mask) >> 16),
                                                         (juce::uint8) ((p & pixels->green_mask) >> 8),
                                                         (juce::uint8) (p & pixels->blue_mask)));
                }
            XDestroyImage (pixels);
            return true;
        });
    return image;
}

// Returns the owner's window ID in hexadecimal, "0" when nobody owns the clipboard. The text "no
// display" cannot be mistaken for an ID.
juce::String getClipboardOwnerOnDisplay()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return "no display";
    const auto owner = XGetSelectionOwner (display, XInternAtom (display, "CLIPBOARD", False));
    XCloseDisplay (display);
    return juce::String::toHexString ((juce::int64) owner);
}
} // namespace fmtest
