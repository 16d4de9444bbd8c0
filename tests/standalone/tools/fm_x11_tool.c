/* Small X11 helper for the stand-alone application's process tests.

   fm_x11_tool intern         creates the window-manager atoms a bare X server lacks (a desktop's window
                              manager has them); run it before the application starts
   fm_x11_tool count NAME     prints how many viewable top-level windows are titled NAME
   fm_x11_tool close NAME     asks each window titled NAME to close, as a window manager's close button
                              does (WM_DELETE_WINDOW); exits 1 when there is none */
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

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        fprintf (stderr, "usage: %s intern | count NAME | close NAME\n", argv[0]);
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
    else
    {
        fprintf (stderr, "%s: unknown command %s\n", argv[0], argv[1]);
        result = 2;
    }

    XCloseDisplay (display);
    return result;
}
