#!/usr/bin/env bash
# The editor shell used as a person would: the stand-alone application on a display of its own with a window
# manager (openbox) and a JACK server on its dummy driver, driven with xdotool. Checked is what a person sees:
#  1. a first start opens the window at 1144 x 600 in the Default theme's toolbar colours;
#  2. the main-menu button slides the menu in over a darkened window, and Escape slides it out again;
#  3. the B button switches to state B and A back to A;
#  4. dragging the gain knob changes it and the undo button puts it back;
#  5. the compact-view button shrinks the window to the compact strip (1330 x 334), which moves the window
#     when dragged, and the scale menu scales it to 75 % and back; the normal-view button gives the stored
#     normal size back;
#  6. dragging an empty part of the toolbar moves the window;
#  7. "Quit" in the main menu ends the application, which leaves its device and state in the stand-alone
#     settings and the view and theme in the global settings;
#  8. in the Dark theme the bars take the Dark colours.
# With FM_E2E_SCREENSHOTS set to a folder, the normal and compact views of both themes are saved there.
# Exits 77 (skipped) where Xvfb, openbox, xdotool, ImageMagick or jackd are missing.
set -uo pipefail

app="$1"
tools="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_session.sh"

e2e_require_tools Xvfb openbox xdotool xwininfo import convert jackd jack_wait python3
e2e_require_helpers fm_x11_tool
e2e_make_work
e2e_keep_screenshots failure
e2e_start_display 1600x1000
e2e_start_window_manager
e2e_start_jack fmshell
e2e_write_jack_setup

# Clicks a point of the window (in its own pixels at scale 1) and moves the pointer out of the way.
click_at() { xdotool mousemove $((wx + $1)) $((wy + $2)) sleep 0.3 click 1 sleep 0.2 mousemove $((wx + 600)) $((wy + 585)); }

# The window's layout at 1144 x 600 with the own title bar: the toolbar from x 80, 1049 wide; its buttons
# (centres) and the knob panel's frame centred at the top of the main panel.
menu_x=98
undo_x=$((80 + 55 + 18))
a_x=$((80 + 147)) b_x=$((80 + 193))
compact_x=$((80 + 910 + 18))
toolbar_empty_x=$((80 + 830))
# In the compact view (1330 wide, toolbar 1235): the scale button and the normal-view button.
scale_x=$((80 + 1050 + 18)) normal_x=$((80 + 1004 + 18))
# The gain knob inside the knob panel.
gain_x=$((58 + 405 + 43)) gain_y=$((52 + 46 + 43))

#-----------------------------------------------------------------------------------------------------------------
# 1. First start
start_app first
echo "window at $wx,$wy size ${ww}x$wh"
wait_for_size 1144 600 || fail "a first start did not open at 1144 x 600 ($(geometry))"
rest_pointer
wait_for_pixel $((wx + toolbar_empty_x)) $((wy + 16)) 333333 || fail "toolbar background ($colour)"
wait_for_pixel $((wx + 700)) $((wy + 590)) 333333 || fail "status bar background ($colour)"
[ "$(pixel_of_last $((wx + 700)) $((wy + 568)))" = 393939 ] || fail "no outline along the status bar's top"
shoot default_normal

# 2. The main menu and Escape
click_at $menu_x 16
wait_for_pixel $((wx + 240)) $((wy + 58)) 72AEDF || fail "the menu header did not slide in ($colour)"
wait_for_pixel $((wx + 700)) $((wy + 590)) 191919 1A1A1A || fail "the window beside the menu is not darkened ($colour)"
shoot default_menu
xdotool key Escape
wait_for_pixel $((wx + 700)) $((wy + 590)) 333333 || fail "Escape did not shut the menu ($colour)"
wait_for_pixel_not $((wx + 240)) $((wy + 58)) 72AEDF || fail "the menu header stayed"
echo "main menu: opened and shut with Escape"

# 3. A and B: the active state's button has the hover background.
wait_for_pixel $((wx + a_x + 5)) $((wy + 8)) 424242 || fail "A is not shown active at start ($colour)"
[ "$(pixel_of_last $((wx + b_x + 5)) $((wy + 8)))" = 333333 ] || fail "B is shown active at start"
click_at $((b_x + 18)) 16
wait_for_pixel $((wx + b_x + 5)) $((wy + 8)) 424242 || fail "B did not become active ($colour)"
# A repaints in a pass of its own, which a busy machine may show a moment after B's.
wait_for_pixel $((wx + a_x + 5)) $((wy + 8)) 333333 || fail "A stayed active ($colour)"
click_at $((a_x + 18)) 16
wait_for_pixel $((wx + a_x + 5)) $((wy + 8)) 424242 || fail "A did not become active again ($colour)"
echo "A/B: switched to B and back"

# 4. A knob change and its undo
knob_area="60 60 $((wx + gain_x - 30)) $((wy + gain_y - 30))"
before="$(area_sum $knob_area)"
xdotool mousemove $((wx + gain_x)) $((wy + gain_y)) sleep 0.3 mousedown 1 sleep 0.2 \
    mousemove_relative -- 0 -40 sleep 0.2 mousemove_relative -- 0 -40 sleep 0.2 mouseup 1 sleep 0.2 \
    mousemove $((wx + 600)) $((wy + 585))
sleep 1
changed="$(area_sum $knob_area)"
[ "$changed" != "$before" ] || fail "dragging the gain knob changed nothing"
click_at $undo_x 16
deadline=$((SECONDS + 10))
while [ "$SECONDS" -lt "$deadline" ] && [ "$(area_sum $knob_area)" != "$before" ]; do sleep 0.3; done
[ "$(area_sum $knob_area)" = "$before" ] || fail "undo did not put the gain knob back"
echo "knob: changed by a drag, put back by undo"

# 5. The compact view and its scale
click_at $compact_x 16
wait_for_size 1330 334 || fail "the compact view is not 1330 x 334 ($(geometry))"
sleep 1
shoot default_compact
# The strip's own surface moves the window too (left of the knob panel, between meter and panel).
read -r x0 y0 _ _ < <(geometry)
xdotool mousemove $((x0 + 120)) $((y0 + 32 + 150)) sleep 0.3 mousedown 1 sleep 0.2 \
    mousemove_relative -- -15 10 sleep 0.2 mousemove_relative -- -15 10 sleep 0.3 mouseup 1
sleep 1
read -r wx wy _ _ < <(geometry)
[ $((x0 - wx)) -ge 25 ] && [ $((wy - y0)) -ge 15 ] || fail "dragging the strip did not move the window ($x0,$y0 -> $wx,$wy)"
xdotool mousemove $((wx + scale_x)) $((wy + 16)) sleep 0.3 click 1 sleep 0.8 key Down sleep 0.2 key Return
wait_for_size 998 251 || fail "75 % did not scale the window ($(geometry))"
sleep 1
xdotool mousemove $((wx + scale_x * 3 / 4)) $((wy + 12)) sleep 0.3 click 1 sleep 0.8 key Down sleep 0.2 key Down \
    sleep 0.2 key Return
wait_for_size 1330 334 || fail "100 % did not give the size back ($(geometry))"
sleep 1
click_at $normal_x 16
wait_for_size 1144 600 || fail "the normal view did not come back at 1144 x 600 ($(geometry))"
echo "views: compact 1330 x 334, scaled to 75 % and back, normal again"

# 6. Dragging the toolbar moves the window. The view change just before rebuilds the editor, which a busy machine
# (the sanitizer builds) may still be doing when the button goes down: the drag is tried again then, as a person
# would, and a busy machine may also take a while to work through the drag's events.
sleep 1
read -r x0 y0 _ _ < <(geometry)
for _ in 1 2 3; do
    read -r xs ys _ _ < <(geometry)
    xdotool mousemove $((xs + toolbar_empty_x)) $((ys + 16)) sleep 0.5 mousedown 1 sleep 0.5 \
        mousemove_relative -- 20 15 sleep 0.3 mousemove_relative -- 20 15 sleep 0.5 mouseup 1
    for _ in $(seq 25); do
        read -r x1 y1 _ _ < <(geometry)
        [ $((x1 - x0)) -ge 35 ] && [ $((y1 - y0)) -ge 25 ] && break 2
        sleep 0.2
    done
done
[ $((x1 - x0)) -ge 35 ] && [ $((y1 - y0)) -ge 25 ] || fail "dragging the toolbar did not move the window ($x0,$y0 -> $x1,$y1)"
wx=$x1 wy=$y1
echo "toolbar: dragging moved the window by $((x1 - x0)),$((y1 - y0))"

# 7. Quit from the main menu; what the application leaves behind
click_at $menu_x 16
wait_for_pixel $((wx + 240)) $((wy + 58)) 72AEDF || fail "the menu did not open for Quit ($colour)"
sleep 0.5
click_at 100 $((64 + 3 * 38 + 19))
wait_for_exit first Quit
[ -f "$settings" ] || fail "the stand-alone settings were not written"
python3 - "$settings" <<'PY' || fail "the stand-alone settings lack the device or the state"
import base64, sys, xml.etree.ElementTree as ET, zlib
values = {v.get("name"): v for v in ET.parse(sys.argv[1]).getroot().iter("VALUE")}
assert "audioSetup" in values, "no audioSetup"
block = base64.b64decode(values["filterState"].get("val"))
state = ET.fromstring(zlib.decompress(block[10:]).decode("utf-8") if block[:4] == b"KRPB" else block.decode("utf-8"))
ui = [e for e in state.iter("ui_state") if e.get("wnd_width") is not None]
assert ui and ui[0].get("wnd_width") == "1144" and ui[0].get("wnd_height") == "600", "no stored size"
assert ui[0].get("view_mode") == "0", "not in the normal view"
PY
python3 - "$global_settings" <<'PY' || fail "the global settings lack the view or the theme"
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
assert root.get("theme_name") == "Default", root.get("theme_name")
assert root.get("view_mode") == "0", root.get("view_mode")
assert float(root.get("view_scale")) == 1.0, root.get("view_scale")
PY
echo "quit: settings files written"

# 8. The Dark theme, and the compact view a restart keeps
python3 - "$global_settings" <<'PY' || fail "cannot choose the Dark theme"
import sys, xml.etree.ElementTree as ET
tree = ET.parse(sys.argv[1])
tree.getroot().set("theme_name", "Dark")
tree.write(sys.argv[1], encoding="UTF-8", xml_declaration=True)
PY
start_app dark
wait_for_size 1144 600 || fail "the second start did not keep the stored size ($(geometry))"
rest_pointer
wait_for_pixel $((wx + toolbar_empty_x)) $((wy + 16)) 191919 || fail "the Dark toolbar ($colour)"
wait_for_pixel $((wx + 700)) $((wy + 590)) 191919 || fail "the Dark status bar ($colour)"
shoot dark_normal
click_at $compact_x 16
wait_for_size 1330 334 || fail "the Dark compact view ($(geometry))"
sleep 1
shoot dark_compact
"$tools/fm_x11_tool" close "$title" || fail "no window to close"
wait_for_exit dark Quit

start_app compact_again
wait_for_size 1330 334 || fail "a restart did not keep the compact view ($(geometry))"
"$tools/fm_x11_tool" close "$title" || fail "no window to close"
wait_for_exit compact_again Quit
echo "Dark theme: bars in the Dark colours; the compact view survives a restart"

echo "PASSED"
