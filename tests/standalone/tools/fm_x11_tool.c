/* Small X11 helper for the stand-alone application's process tests.

   fm_x11_tool intern         creates the window-manager atoms a bare X server lacks (a desktop's window
                              manager has them); run it before the application starts
   fm_x11_tool count NAME     prints how many viewable top-level windows are titled NAME
   fm_x11_tool close NAME     asks each window titled NAME to close, as a window manager's close button
                              does (WM_DELETE_WINDOW); exits 1 when there is none
   fm_x11_tool keys TEXT      gives each character of TEXT beyond ASCII that no key carries a spare key of its own
                              (its Unicode keysym), as a keyboard made for that script has them, and turns key
                              repeat off; run it before the application starts. xdotool type then presses those
                              keys: on its own it maps one spare key anew for each character and back after it, and
                              an application slowed by a busy machine reads the key after it was mapped back (the
                              character is lost, or read as the next one). A key held while a busy machine stalls
                              the typing would repeat its character. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char* const wmAtoms[] = {
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "WM_TAKE_FOCUS",
    "WM_CHANGE_STATE",
    "WM_STATE",
    "_NET_WM_PING",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_STATE_ABOVE",
    "_NET_WM_NAME",
    "_NET_WM_ICON",
    "_NET_FRAME_EXTENTS",
    "_NET_WM_ALLOWED_ACTIONS",
    "_MOTIF_WM_HINTS",
    "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
    "_NET_SUPPORTED",
};

enum
{
    maxFound = 64
};

static void findWindows (Display* display, Window w, const char* name, Window* found, int* numFound)
{
    /* The title may be stored as UTF8_STRING, which XFetchName does not return; an ASCII name has the
       same bytes in every encoding. */
    XTextProperty title;
    if (XGetWMName (display, w, &title) && title.value != NULL)
    {
        XWindowAttributes attributes;
        if (title.nitems == strlen (name) && memcmp (title.value, name, title.nitems) == 0 &&
            XGetWindowAttributes (display, w, &attributes) && attributes.map_state == IsViewable &&
            *numFound < maxFound)
            found[(*numFound)++] = w;
        XFree (title.value);
    }

    Window root, parent, *children = NULL;
    unsigned int numChildren = 0;
    if (XQueryTree (display, w, &root, &parent, &children, &numChildren))
    {
        for (unsigned int i = 0; i < numChildren; ++i)
            findWindows (display, children[i], name, found, numFound);
        if (children != NULL)
            XFree (children);
    }
}

/* The code point of the UTF-8 character at *text, which is moved past it; 0 at the end or at a malformed byte. */
static unsigned long nextCodePoint (const unsigned char** text)
{
    const unsigned char* p = *text;
    if (*p < 0x80)
    {
        *text += *p != 0;
        return *p;
    }

    int length = *p >= 0xf0 ? 4 : *p >= 0xe0 ? 3 : *p >= 0xc0 ? 2 : 0;
    unsigned long c = *p & (0x7f >> length);
    for (int i = 1; i < length; ++i)
    {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        c = (c << 6) | (p[i] & 0x3f);
    }
    *text += length;
    return length > 0 ? c : 0;
}

/* Whether no keysym is on the key. */
static int isSpareKey (const KeySym* map, int perCode, int index)
{
    for (int i = 0; i < perCode; ++i)
        if (map[index * perCode + i] != NoSymbol)
            return 0;
    return 1;
}

static int bindKeys (Display* display, const char* text, const char* program)
{
    int minCode = 0, maxCode = 0, perCode = 0;
    XDisplayKeycodes (display, &minCode, &maxCode);
    const int numCodes = maxCode - minCode + 1;
    KeySym* map = XGetKeyboardMapping (display, (KeyCode) minCode, numCodes, &perCode);
    if (map == NULL)
    {
        fprintf (stderr, "%s: cannot read the keyboard mapping\n", program);
        return 1;
    }

    /* Spare keys are few (a score or so on a standard keyboard map), so each takes two characters: the second
       with Shift. */
    KeySym pair[2] = {NoSymbol, NoSymbol};
    int result = 0, spare = -1, used = 0;
    const unsigned char* p = (const unsigned char*) text;
    while (*p != 0)
    {
        const unsigned long c = nextCodePoint (&p);
        if (c == 0)
        {
            fprintf (stderr, "%s: the text is not UTF-8\n", program);
            result = 1;
            break;
        }
        if (c < 0x80)
            continue;

        const KeySym sym = c < 0x100 ? (KeySym) c : (KeySym) (0x01000000 | c);
        int carried = pair[0] == sym || pair[1] == sym;
        for (int i = 0; i < numCodes * perCode && !carried; ++i)
            carried = map[i] == sym;
        if (carried)
            continue;

        if (used == 0)
        {
            while (++spare < numCodes && !isSpareKey (map, perCode, spare))
                ;
            if (spare >= numCodes)
            {
                fprintf (stderr, "%s: no spare key is left for U+%04lX\n", program, c);
                result = 1;
                break;
            }
        }

        pair[used] = sym;
        pair[1] = used == 0 ? sym : pair[1];
        XChangeKeyboardMapping (display, minCode + spare, 2, pair, 1);
        used = (used + 1) % 2;
        if (used == 0)
        {
            map[spare * perCode] = pair[0];
            map[spare * perCode + 1] = pair[1];
            pair[0] = pair[1] = NoSymbol;
        }
    }

    XFree (map);
    XAutoRepeatOff (display);
    XSync (display, False);
    return result;
}

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        fprintf (stderr, "usage: %s intern | count NAME | close NAME | keys TEXT\n", argv[0]);
        return 2;
    }

    Display* display = XOpenDisplay (NULL);
    if (display == NULL)
    {
        fprintf (stderr, "%s: cannot open the display\n", argv[0]);
        return 2;
    }

    int result = 0;

    if (strcmp (argv[1], "intern") == 0)
    {
        for (size_t i = 0; i < sizeof (wmAtoms) / sizeof (wmAtoms[0]); ++i)
            XInternAtom (display, wmAtoms[i], False);
        XSync (display, False);
    }
    else if (argc >= 3 && (strcmp (argv[1], "count") == 0 || strcmp (argv[1], "close") == 0))
    {
        Window found[maxFound];
        int numFound = 0;
        findWindows (display, DefaultRootWindow (display), argv[2], found, &numFound);

        if (strcmp (argv[1], "count") == 0)
        {
            printf ("%d\n", numFound);
        }
        else if (numFound == 0)
        {
            fprintf (stderr, "%s: no window titled \"%s\"\n", argv[0], argv[2]);
            result = 1;
        }
        else
        {
            for (int i = 0; i < numFound; ++i)
            {
                XEvent event;
                memset (&event, 0, sizeof (event));
                event.xclient.type = ClientMessage;
                event.xclient.window = found[i];
                event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
                event.xclient.format = 32;
                event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
                event.xclient.data.l[1] = CurrentTime;
                XSendEvent (display, found[i], False, NoEventMask, &event);
            }
            XSync (display, False);
        }
    }
    else if (argc >= 3 && strcmp (argv[1], "keys") == 0)
    {
        result = bindKeys (display, argv[2], argv[0]);
    }
    else
    {
        fprintf (stderr, "%s: unknown command %s\n", argv[0], argv[1]);
        result = 2;
    }

    XCloseDisplay (display);
    return result;
}
