#!/usr/bin/env bash
# The preset popup with a user library of 2,000 presets in one category, used as a person would: the stand-alone
# application on a display of its own with a window manager (openbox), driven with xdotool. Checked is what a
# person sees:
#  1. the category's submenu opens beside the popup, as long as the window allows, with a scroll arrow;
#  2. resting the pointer on the arrow scrolls the list, and the list stops as soon as the pointer leaves it;
#  3. Escape, or a click beside the menu, closes the menus while the list is scrolling;
#  4. while the popup is open the window's own buttons are dimmed, and a click on the close button only closes
#     the popup (the application runs on and the buttons light up again); with the popup gone it quits.
# With FM_E2E_SCREENSHOTS set to a folder, the long submenu and the dimmed buttons under the popup are saved there.
# Exits 77 (skipped) where Xvfb, openbox, xdotool, ImageMagick or python3 are missing.
set -uo pipefail

app="$1"
tools="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_session.sh"

e2e_require_tools Xvfb openbox xdotool xwininfo import convert python3
e2e_require_helpers fm_x11_tool
e2e_make_work
e2e_keep_screenshots long_preset_menu_failure
e2e_start_display 1600x1000
e2e_start_window_manager

# 2,000 user presets in the category "Big": copies of a factory preset, each with a uid and a name of its own.
python3 - "$HOME/Documents/Kestrum/Plugin_Presets/$title/User/Big" \
    "$(dirname "${BASH_SOURCE[0]}")/../../resources/presets/Blastodon.fuzzmarlin_preset" <<'PY' ||
import os, re, struct, sys, uuid, zlib
folder, source = sys.argv[1], sys.argv[2]
os.makedirs(folder, exist_ok=True)
data = open(source, "rb").read()
text = zlib.decompress(data[10:]).decode("utf-8")
for i in range(2000):
    name = "Preset %04d" % i
    t = re.sub(r'uid="\{[^}]*\}"', 'uid="{%s}"' % str(uuid.uuid4()).upper(), text, count=1)
    t = t.replace('name="Blastodon"', 'name="%s"' % name, 1).replace('vendor="Kestrum"', 'vendor="User"', 1)
    t = t.replace('category="Factory"', 'category="Big"', 1).encode("utf-8")
    with open(os.path.join(folder, name + ".fuzzmarlin_preset"), "wb") as f:
        f.write(b"KRPB" + struct.pack("<HI", 1, len(t)) + zlib.compress(t, 5))
PY
    fail "could not write the user presets"

# Clicks a point of the window; rest_pointer moves the pointer off every control afterwards.
click_at() { xdotool mousemove $((wx + $1)) $((wy + $2)) sleep 0.3 click 1 sleep 0.3; }
move_to() { xdotool mousemove $((wx + $1)) $((wy + $2)); }

# The layout at 1144 x 600: the preset combo box in the toolbar's middle, the popup below it with the action
# strip at its top; the user category "Big" is the popup's fourth row (after "Factory" and "Default"), and its
# submenu opens at the popup's right, reaching to the window's bottom edge, its scroll arrow there.
combo_x=618
strip_x=413 strip_y=57
big_x=432 big_y=132
list_x=870 list_y=300 arrow_y=568
editor_spot_x=472 editor_spot_y=300

open_popup()
{
    click_at $combo_x 16
    wait_for_pixel $((wx + strip_x + 2)) $((wy + strip_y)) 333333 || fail "the popup did not open ($colour)"
}

open_submenu()
{
    move_to $((big_x - 20)) $big_y
    sleep 0.3
    move_to $big_x $big_y
    wait_for_pixel_not $((wx + list_x)) $((wy + list_y)) "$editor_colour" || fail "the long submenu did not open"
    sleep 0.5
}

# Over the list first (as a person passes it), then resting on the arrow.
rest_on_arrow()
{
    move_to $list_x $list_y
    sleep 0.3
    move_to $list_x $arrow_y
    sleep "$1"
}

list_sum() { area_sum 100 480 $((wx + list_x - 50)) $((wy + 40)); }

#-----------------------------------------------------------------------------------------------------------------
start_app long
[ "$ww" -eq 1144 ] && [ "$wh" -eq 600 ] || fail "the window is not 1144 x 600 (${ww}x$wh)"
rest_pointer
wait_for_pixel $((wx + 900)) $((wy + 16)) 333333 || fail "toolbar background ($colour)"
# The user presets are read after the window comes: the bar says so until they are listed.
wait_for_settled_area 400 24 $((wx + 372)) $((wy + 4)) || fail "the preset bar kept changing for a minute"
editor_colour="$(pixel $((wx + list_x)) $((wy + list_y)))"

# 1. The long submenu
open_popup
open_submenu
first_page="$(list_sum)"
shoot long_submenu
echo "submenu: opened"

# 2. Resting on the arrow scrolls; leaving stops the list at once.
rest_on_arrow 1.5
move_to $editor_spot_x $editor_spot_y
# A busy machine may be slow to draw the last step: the list has to come to rest, a second apart, soon after.
scrolled=""
for _ in $(seq 10); do
    before="$(list_sum)"
    sleep 1
    [ "$(list_sum)" = "$before" ] && scrolled="$before" && break
done
[ -n "$scrolled" ] || fail "the list scrolled on after the pointer left the arrow"
[ "$scrolled" != "$first_page" ] || fail "resting on the arrow did not scroll the list"
shoot long_submenu_scrolled
echo "scroll: ran while the pointer rested on the arrow and stopped when it left"

# 3. Escape, then a click beside the menus, close them while the list scrolls.
rest_on_arrow 1
xdotool key Escape
wait_for_pixel $((wx + list_x)) $((wy + list_y)) "$editor_colour" || fail "Escape did not close the scrolling menu"
rest_pointer
open_popup
open_submenu
rest_on_arrow 1
click_at 300 450
wait_for_pixel $((wx + list_x)) $((wy + list_y)) "$editor_colour" || fail "a click did not close the scrolling menu"
rest_pointer
echo "escape, click: each closed the scrolling menu"

# 4. The window's buttons under the popup
open_popup
for x in 15 36 57; do
    wait_for_pixel_not $((wx + x)) $((wy + 19)) 424242 || fail "the button at x $x is not dimmed under the popup"
done
shoot window_buttons_under_preset_popup
click_at 21 19
rest_pointer
sleep 2
kill -0 "$app_pid" 2>/dev/null || fail "a click on the dimmed close button ended the application"
wait_for_pixel_not $((wx + strip_x + 2)) $((wy + strip_y)) 333333 || fail "the click left the popup open"
for x in 15 36 57; do
    wait_for_pixel $((wx + x)) $((wy + 19)) 424242 || fail "the button at x $x stayed dimmed ($colour)"
done
echo "buttons: dimmed under the popup; a click on close only closed the popup"

# A click a busy machine lost (the window still on screen after 10 s) is given once more, as a person would.
click_at 21 19
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null && window_on_screen || break; sleep 0.2; done
kill -0 "$app_pid" 2>/dev/null && window_on_screen && click_at 21 19
wait_for_exit long "a click on the close button"
echo "quit: the close button ended the application"

echo "PASSED"
