#!/usr/bin/env bash
# The preset bar used as a person would: the stand-alone application on a display of its own with a window
# manager (openbox) and a JACK server on its dummy driver, driven with xdotool. Checked is what a person sees:
#  1. the preset popup opens from the bar, with the action strip at its top;
#  2. the strip's "save as" closes the popup and opens the save window over a dimmed editor; a typed name and OK
#     write the user preset file and the dimming goes;
#  3. the strip's delete asks over the dimmed editor, and Escape, its Cancel, keeps the preset file;
#  4. the strip's search opens the search window (not dimmed); "blast" lists presets and a double-click on one
#     loads it with the window staying open;
#  5. the search window does not leave the editor when dragged past its edges, and its close button hides it;
#  6. after Quit, the saved state names the preset loaded from the search window.
# With FM_E2E_SCREENSHOTS set to a folder, the popup, the save window, the delete question and the search window
# are saved there.
# Exits 77 (skipped) where Xvfb, openbox, xdotool, ImageMagick or jackd are missing.
set -uo pipefail

app="$1"
tools="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_session.sh"

e2e_require_tools Xvfb openbox xdotool xwininfo import convert jackd jack_wait python3
e2e_require_helpers fm_x11_tool
e2e_make_work
e2e_keep_screenshots preset_failure
user_presets="$HOME/Documents/Kestrum/Plugin_Presets/$title/User"
e2e_start_display 1600x1000
e2e_start_window_manager
e2e_start_jack fmpresets
e2e_write_jack_setup

# Clicks a point of the window; the caller moves the pointer away (rest_pointer) once it wants the hover gone.
click_at() { xdotool mousemove $((wx + $1)) $((wy + $2)) sleep 0.3 click 1 sleep 0.3; }

# The layout at 1144 x 600: the preset combo box in the toolbar's middle, an empty toolbar spot right of it,
# and inside the popup (which opens below the combo box) the action strip's buttons, 32 wide with gaps of 10.
combo_x=618
toolbar_empty_x=900
strip_x=413 strip_y=57
strip_button() { echo $((strip_x + 20 + $1 * 42)); } # centre of the n-th visible strip button
# For a user preset the delete button sits at the strip's right end (the strip is as wide as the popup).
strip_delete_x=772
# Floating windows centred in the 1144 x 600 editor: the save window 436 x 258, the search window 636 x 458.
save_x=$(((1144 - 436) / 2)) save_y=$(((600 - 258) / 2))
search_x=$(((1144 - 636) / 2)) search_y=$(((600 - 458) / 2))
panel=3E3E3E

open_popup()
{
    click_at $combo_x 16
    sleep 1
}

#-----------------------------------------------------------------------------------------------------------------
start_app presets
[ "$ww" -eq 1144 ] && [ "$wh" -eq 600 ] || fail "the window is not 1144 x 600 (${ww}x$wh)"
rest_pointer
wait_for_pixel $((wx + toolbar_empty_x)) $((wy + 16)) 333333 || fail "toolbar background ($colour)"

# 1. The popup
open_popup
shoot preset_popup
strip_colour="$(pixel $((wx + strip_x + 2)) $((wy + strip_y)))"
[ "$strip_colour" = 333333 ] || fail "no action strip at the top of the popup ($strip_colour)"
echo "popup: opened with the action strip"

# 2. Save as: the popup closes, the editor is dimmed under the save window; OK writes the file.
click_at "$(strip_button 1)" $strip_y
rest_pointer
wait_for_pixel $((wx + toolbar_empty_x)) $((wy + 16)) 0C0C0C 0D0D0D || fail "the editor is not dimmed ($colour)"
[ "$(pixel_of_last $((wx + save_x + 30)) $((wy + save_y + 30)))" = "$panel" ] || fail "no save window at its place"
[ "$(pixel_of_last $((wx + save_x + 3)) $((wy + save_y + 100)))" != "$panel" ] || fail "the save window is too wide"
shoot save_window
xdotool key ctrl+a sleep 0.2 type --delay 40 "E2E Lead"
click_at $((save_x + 18 + 100)) $((save_y + 40 + 178))
rest_pointer
for _ in $(seq 50); do [ -f "$user_presets/E2E Lead.fuzzmarlin_preset" ] && break; sleep 0.2; done
[ -f "$user_presets/E2E Lead.fuzzmarlin_preset" ] || fail "OK wrote no preset file"
wait_for_pixel $((wx + toolbar_empty_x)) $((wy + 16)) 333333 || fail "the dimming stayed after OK ($colour)"
echo "save: the window opened over the dimmed editor and OK wrote the preset"

# 3. Delete, answered with Escape: the question opens over the dimmed editor; Escape is its Cancel, so the file
#    stays, and the question and the dimming go.
open_popup
click_at $strip_delete_x $strip_y
rest_pointer
wait_for_pixel_not $((wx + toolbar_empty_x)) $((wy + 16)) 333333 || fail "no delete question over the editor"
shoot delete_question
xdotool key Escape
wait_for_pixel $((wx + toolbar_empty_x)) $((wy + 16)) 333333 || fail "Escape left the delete question open ($colour)"
sleep 1
[ -f "$user_presets/E2E Lead.fuzzmarlin_preset" ] || fail "Escape in the delete question deleted the preset"
echo "delete: Escape in the question kept the preset"

# 4. Search: the fifth strip button for a user preset; the window is not modal.
open_popup
click_at "$(strip_button 4)" $strip_y
rest_pointer
wait_for_pixel $((wx + search_x + 30)) $((wy + search_y + 30)) "$panel" || fail "no search window ($colour)"
[ "$(pixel_of_last $((wx + toolbar_empty_x)) $((wy + 16)))" = 333333 ] || fail "the search window dims the editor"
list_area="560 160 $((wx + search_x + 38)) $((wy + search_y + 72))"
empty_list="$(area_sum $list_area)"
click_at $((search_x + 300)) $((search_y + 55))
xdotool type --delay 60 "blast"
sleep 1
[ "$(area_sum $list_area)" != "$empty_list" ] || fail "typing listed no presets"
shoot search_window
bar_area="300 24 $((wx + combo_x - 150)) $((wy + 4))"
before="$(area_sum $bar_area)"
xdotool mousemove $((wx + search_x + 300)) $((wy + search_y + 40 + 30 + 38 + 19)) sleep 0.3 click --repeat 2 --delay 80 1
rest_pointer
sleep 1
[ "$(area_sum $bar_area)" != "$before" ] || fail "a double-click on a result changed nothing in the bar"
[ "$(pixel_of_last $((wx + search_x + 30)) $((wy + search_y + 30)))" = "$panel" ] || fail "the search window closed"
echo "search: results listed, a double-click loaded one, the window stayed"

# 5. Dragging past the left and top edges moves nothing; past the right and bottom edges pins to them.
window_area="636 458 $((wx + search_x)) $((wy + search_y))"
before="$(area_sum $window_area)"
xdotool mousemove $((wx + search_x + 318)) $((wy + search_y + 12)) sleep 0.3 mousedown 1 sleep 0.2 \
    mousemove_relative -- -400 -200 sleep 0.2 mouseup 1
rest_pointer
# The search field's caret blinks inside the area, and a busy machine may be slow to repaint: the area has to come
# back to what it was, not stay so at every moment.
unmoved=0
for _ in $(seq 20); do
    sleep 0.25
    [ "$(area_sum $window_area)" = "$before" ] && unmoved=1 && break
done
[ $unmoved = 1 ] || fail "the search window moved past the editor's left or top edge"
xdotool mousemove $((wx + search_x + 318)) $((wy + search_y + 12)) sleep 0.3 mousedown 1 sleep 0.2 \
    mousemove_relative -- 300 200 sleep 0.2 mousemove_relative -- 400 300 sleep 0.2 mouseup 1
rest_pointer
wait_for_pixel $((wx + 1144 - 20)) $((wy + 600 - 20)) "$panel" || fail "the window is not pinned to the corner ($colour)"
[ "$(pixel_of_last $((wx + 1144 - 636 - 4)) $((wy + 600 - 20)))" != "$panel" ] || fail "the window is not at the edge"
shoot search_window_dragged
click_at $((1144 - 35 + 14)) $((600 - 458 + 8 + 14))
rest_pointer
wait_for_pixel $((wx + 1144 - 20)) $((wy + 600 - 20)) 333333 || fail "the close button left the window ($colour)"
echo "drag: the window stayed inside the editor; its close button hid it"

# 6. Quit; the saved state names the preset loaded from the search window.
"$tools/fm_x11_tool" close "$title" || fail "no window to close"
wait_for_exit presets closing
python3 - "$settings" <<'PY' || fail "the saved state does not name the preset loaded from the search"
import base64, sys, xml.etree.ElementTree as ET, zlib
values = {v.get("name"): v for v in ET.parse(sys.argv[1]).getroot().iter("VALUE")}
block = base64.b64decode(values["filterState"].get("val"))
state = ET.fromstring(zlib.decompress(block[10:]).decode("utf-8") if block[:4] == b"KRPB" else block.decode("utf-8"))
names = [p.get("name") for p in state.iter("Preset")]
assert names and names[0] == "Blastodon", names
PY
echo "quit: the state names Blastodon"

echo "PASSED"
