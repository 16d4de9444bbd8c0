#!/usr/bin/env bash
# The stand-alone window's own title-bar buttons, used as a person would: on a display of its own with a
# window manager (openbox), the application is started with a fresh configuration and
#  1. shows three round buttons at the window's top left (close, minimise, maximise at x 10, 31, 52; y 10;
#     22 x 19), drawn in the Default theme's button colour;
#  2. a click on maximise fills the screen and a second one gives the old size back;
#  3. a click on minimise iconifies the window;
#  4. a click on close ends the application cleanly;
#  5. with "native_window" on, the window manager frames the window and no own buttons are drawn.
# Exits 77 (skipped) where Xvfb, openbox, xdotool or ImageMagick are missing.
set -uo pipefail

app="$1"
tools="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_session.sh"

e2e_require_tools Xvfb openbox xdotool xwininfo xprop import convert
e2e_require_helpers fm_x11_tool
e2e_make_work
e2e_start_display 1280x900
e2e_start_window_manager
sleep 1

# Clicks a point of the screen.
click() { xdotool mousemove "$1" "$2" sleep 0.3 click 1; }

# Clicks a window button and waits for the window to take a size. A busy machine sometimes loses the click (the
# size never changes): it is clicked once more then, as a person would; a click that did land is never repeated.
click_for_size() # x y width height
{
    local before
    before="$(geometry "$win")"
    click "$1" "$2"
    wait_for_size "$3" "$4" "$win" && return 0
    [ "$(geometry "$win")" = "$before" ] || return 1
    click "$1" "$2"
    wait_for_size "$3" "$4" "$win"
}

# --- The own title bar
start_app own
echo "window at $wx,$wy size ${ww}x$wh"

xdotool mousemove 0 899
for x in 15 36 57; do
    wait_for_pixel $((wx + x)) $((wy + 19)) 424242 || fail "no round button at x $x of the window (pixel $colour)"
done
wait_for_pixel $((wx + 80)) $((wy + 19)) 333333 || fail "something is drawn right of the buttons ($colour)"

click_for_size $((wx + 63)) $((wy + 19)) 1280 900 || fail "maximise did not fill the screen ($(geometry "$win"))"
sleep 0.5
read -r mx my _ _ < <(geometry "$win")
click_for_size $((mx + 63)) $((my + 19)) "$ww" "$wh" || fail "a second maximise did not give the size back ($(geometry "$win"))"

sleep 0.5
read -r wx wy _ _ < <(geometry "$win")
click $((wx + 42)) $((wy + 19))
deadline=$((SECONDS + 10))
while [ "$SECONDS" -lt "$deadline" ] && xwininfo -id "$win" | grep -q "IsViewable"; do sleep 0.2; done
xwininfo -id "$win" | grep -q "IsViewable" && fail "minimise left the window on screen"
xdotool windowmap "$win" windowactivate --sync "$win" 2>/dev/null
sleep 1

read -r wx wy _ _ < <(geometry "$win")
click $((wx + 21)) $((wy + 19))
wait_for_exit own "its close button was clicked"
echo "own title bar: buttons drawn, maximise, minimise and close work"

# --- The window manager's title bar
[ -f "$global_settings" ] || fail "the global settings file was not written"
python3 - "$global_settings" <<'PY' || fail "cannot set native_window"
import sys, xml.etree.ElementTree as ET
tree = ET.parse(sys.argv[1])
tree.getroot().set("native_window", "1")
tree.write(sys.argv[1], encoding="UTF-8", xml_declaration=True)
PY

start_app native
xprop -id "$win" _NET_FRAME_EXTENTS | grep -q "= [0-9]*, [0-9]*, [1-9]" || fail "the window manager did not frame the window"
xdotool mousemove 0 899
wait_for_pixel $((wx + 15)) $((wy + 19)) 333333 || fail "own buttons drawn under the native title bar ($colour)"
"$tools/fm_x11_tool" close "$title" || fail "no window to close"
wait_for_exit native "its close button was clicked"
echo "native title bar: framed by the window manager, no own buttons"

echo "PASSED"
