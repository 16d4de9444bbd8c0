#!/usr/bin/env bash
# The stand-alone window's own title-bar buttons, used as a person would: on a display of its own with a
# window manager (openbox), the application is started with a fresh configuration and
#  1. shows three round buttons at the window's top left (close, minimise, maximise at x 10, 31, 52; y 10;
#     22 x 19), drawn in the Default theme's button colour;
#  2. while the settings dialog is open they are dimmed and a click on close does nothing (the application runs
#     on, the dialog stays); the dialog dragged towards the top-left corner stops below them; Escape closes it and
#     the buttons light up again;
#  3. a click on maximise fills the screen and a second one gives the old size back;
#  4. a click on minimise iconifies the window;
#  5. a click on close ends the application cleanly;
#  6. with "native_window" on, the window manager frames the window and no own buttons are drawn.
# With FM_E2E_SCREENSHOTS set to a folder, the buttons over the open dialog are saved there.
# Exits 77 (skipped) where Xvfb, openbox, xdotool or ImageMagick are missing.
set -uo pipefail

app="$1"
tools="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_session.sh"

e2e_require_tools Xvfb openbox xdotool xwininfo xprop import convert
e2e_require_helpers fm_x11_tool
e2e_make_work
e2e_keep_screenshots window_buttons_failure
e2e_start_display 1280x900
e2e_start_window_manager
sleep 1

# --- The own title bar
start_app own
echo "window at $wx,$wy size ${ww}x$wh"

xdotool mousemove 0 899
for x in 15 36 57; do
    wait_for_pixel $((wx + x)) $((wy + 19)) 424242 || fail "no round button at x $x of the window (pixel $colour)"
done
wait_for_pixel $((wx + 80)) $((wy + 19)) 333333 || fail "something is drawn right of the buttons ($colour)"

# --- The buttons under an overlay
click $((wx + 98)) $((wy + 16))
wait_for_pixel $((wx + 240)) $((wy + 58)) 72AEDF || fail "the main menu did not open ($colour)"
sleep 0.5
click $((wx + 100)) $((wy + 64 + 19))
xdotool mousemove 0 899
wait_for_pixel $((wx + 700)) $((wy + 590)) 191919 1A1A1A || fail "the settings dialog did not dim the window ($colour)"
for x in 15 36 57; do
    wait_for_pixel_not $((wx + x)) $((wy + 19)) 424242 || fail "the button at x $x is not dimmed under the dialog"
done
buttons_strip="75 25 $wx $((wy + 7))"
buttons_dimmed="$(area_sum $buttons_strip)"
echo "buttons under the dialog: $(pixel_of_last $((wx + 15)) $((wy + 19)))"
shoot window_buttons_over_dialog

# Past the time after which a click outside would close the dialog: a click on the dimmed close button is none.
sleep 3
click $((wx + 21)) $((wy + 19))
xdotool mousemove 0 899
sleep 2
kill -0 "$app_pid" 2>/dev/null || fail "a click on the dimmed close button ended the application"
[ "$(pixel $((wx + 700)) $((wy + 590)))" = 191919 ] || [ "$(pixel_of_last $((wx + 700)) $((wy + 590)))" = 1A1A1A ] ||
    fail "a click on the dimmed close button closed the dialog"

# Dragged by its frame (the margin left of the 690 x 500 dialog centred in the window) towards the corner.
dialog_left=$(((1144 - 690) / 2))
before_drag="$(area_sum 60 60 $((wx + dialog_left - 20)) $((wy + 70)))"
xdotool mousemove $((wx + dialog_left - 10)) $((wy + 150)) sleep 0.3 mousedown 1 sleep 0.2 \
    mousemove $((wx + 150)) $((wy + 100)) sleep 0.2 mousemove $((wx + 2)) $((wy + 2)) sleep 0.3 mouseup 1 \
    sleep 0.3 mousemove 0 899
sleep 1
[ "$(area_sum 60 60 $((wx + dialog_left - 20)) $((wy + 70)))" != "$before_drag" ] || fail "the dialog did not move"
[ "$(area_sum $buttons_strip)" = "$buttons_dimmed" ] || fail "the dragged dialog covers the window buttons"
shoot window_buttons_dialog_in_the_corner

xdotool key Escape
wait_for_pixel $((wx + 700)) $((wy + 590)) 333333 || fail "Escape did not close the dialog ($colour)"
for x in 15 36 57; do
    wait_for_pixel $((wx + x)) $((wy + 19)) 424242 || fail "the button at x $x stayed dimmed ($colour)"
done
echo "own title bar: buttons dimmed and held under a dialog, which keeps below them"

click_for_size $((wx + 63)) $((wy + 19)) 1280 900 || fail "maximise did not fill the screen ($(geometry "$win"))"
sleep 0.5
read -r mx my _ _ < <(geometry "$win")
click_for_size $((mx + 63)) $((my + 19)) "$ww" "$wh" || fail "a second maximise did not give the size back ($(geometry "$win"))"

# The window manager may still be placing the restored window: its place is read once it holds still and the
# minimise button is drawn there. As with the size clicks, a click a busy machine lost (the window still shown
# where it was) is given once more, as a person would.
settled_geometry()
{
    local previous="" now deadline=$((SECONDS + 15))
    while :; do
        now="$(geometry "$win")"
        [ "$now" = "$previous" ] && break
        [ "$SECONDS" -lt "$deadline" ] || break
        previous="$now"
        sleep 0.5
    done
    echo "$now"
}
iconified_after_click()
{
    click "$1" "$2"
    local deadline=$((SECONDS + 10))
    while [ "$SECONDS" -lt "$deadline" ] && xwininfo -id "$win" | grep -q "IsViewable"; do sleep 0.2; done
    ! xwininfo -id "$win" | grep -q "IsViewable"
}
read -r wx wy _ _ < <(settled_geometry)
wait_for_pixel $((wx + 36)) $((wy + 19)) 424242 || fail "no minimise button after the size came back ($colour)"
before_minimise="$(geometry "$win")"
if ! iconified_after_click $((wx + 42)) $((wy + 19)); then
    [ "$(geometry "$win")" = "$before_minimise" ] || fail "minimise moved the window instead ($(geometry "$win"))"
    iconified_after_click $((wx + 42)) $((wy + 19)) || fail "minimise left the window on screen"
fi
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
