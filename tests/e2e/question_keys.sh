#!/usr/bin/env bash
# Return pressed before a question could be read answers nothing, checked as a person would: the stand-alone
# application on a display of its own with a window manager (openbox) and a JACK server on its dummy driver, the
# preset popup clicked with the mouse and the keys typed on the display's keyboard (xdotool):
#  1. the save window onto an existing preset's name, and Return twice 150 ms apart: the first asks whether to
#     overwrite, the second leaves the question on screen and the preset file as it was; a Return once the question
#     has been seen for 1.5 s overwrites it;
#  2. the popup's delete button and Return 60 ms after the click: the question stays and the file with it; a Return
#     once the question has been seen for 1.5 s deletes it.
# With FM_E2E_SCREENSHOTS set to a folder, the questions with the mark on the button that Return presses are saved
# there.
# Exits 77 (skipped) where Xvfb, openbox, xdotool, ImageMagick or jackd are missing.
set -uo pipefail

app="$1"
tools="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_session.sh"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

e2e_require_tools Xvfb openbox xdotool xwininfo import convert jackd jack_wait python3 md5sum
e2e_require_helpers fm_x11_tool
e2e_make_work
e2e_keep_screenshots question_keys_failure
user_presets="$HOME/Documents/Kestrum/Plugin_Presets/$title/User"
e2e_start_display 1600x1000
e2e_start_window_manager
e2e_start_jack fmquestion
e2e_write_jack_setup

# The preset the questions are about: a factory preset's chain under a name of the user's, so that a save over it
# from the default sound changes its bytes.
existing="$user_presets/Other.fuzzmarlin_preset"
python3 - "$existing" "$root/resources/presets/Blastodon.fuzzmarlin_preset" <<'PY' || fail "no user preset written"
import os, re, struct, sys, zlib
data = open(sys.argv[2], "rb").read()
text = zlib.decompress(data[10:]).decode("utf-8") if data[:4] == b"KRPB" else data.decode("utf-8")
end = text.index(">", text.index("<Preset"))
head = text[:end]
for key, value in {"uid": "{question-keys}", "name": "Other", "vendor": "User", "category": ""}.items():
    head = re.sub(r'\b%s="[^"]*"' % key, '%s="%s"' % (key, value), head, count=1)
raw = (head + text[end:]).encode("utf-8")
os.makedirs(os.path.dirname(sys.argv[1]), exist_ok=True)
open(sys.argv[1], "wb").write(b"KRPB" + struct.pack("<HI", 1, len(raw)) + zlib.compress(raw, 5))
PY
sum_of() { md5sum <"$1" | cut -c1-32; }

click_at() { xdotool mousemove $((wx + $1)) $((wy + $2)) sleep 0.3 click 1 sleep 0.3; }

# The layout at 1144 x 600: the preset combo box, an empty toolbar spot (dimmed under a modal window), the popup's
# action strip (32 wide buttons with gaps of 10; for a factory preset: reload, save as, folder, search; a user
# preset's delete button at the strip's right end), a spot inside a message or question box's panel (also inside
# the save window, drawn in another colour there).
combo_x=618
toolbar_empty_x=900
strip_x=413 strip_y=57
strip_button() { echo $((strip_x + 20 + $1 * 42)); }
strip_delete_x=772
box_spot="440 298" box_panel=3B3B3B floating_panel=3E3E3E

open_popup()
{
    click_at $combo_x 16
    wait_for_pixel $((wx + strip_x + 2)) $((wy + strip_y)) 333333 || fail "the popup did not open ($colour)"
}

# The box's panel at its spot: a question (or message) is on screen.
question_shown() { [ "$(pixel $((wx + ${box_spot% *})) $((wy + ${box_spot#* })))" = "$box_panel" ]; }
wait_for_question() { wait_for_pixel $((wx + ${box_spot% *})) $((wy + ${box_spot#* })) "$box_panel"; }

# Waits up to 15 s for a file's checksum to differ from SUM (or for the file to go when SUM is "gone").
wait_for_file_change() # file sum
{
    local deadline=$((SECONDS + 15))
    while [ "$SECONDS" -lt "$deadline" ]; do
        if [ "$2" = gone ]; then
            [ -e "$1" ] || return 0
        else
            [ -f "$1" ] && [ "$(sum_of "$1")" != "$2" ] && return 0
        fi
        sleep 0.2
    done
    return 1
}

#-----------------------------------------------------------------------------------------------------------------
start_app questions
wait_for_size 1144 600 || fail "a first start did not open at 1144 x 600 ($(geometry))"
rest_pointer
xdotool windowactivate --sync "$win" 2>/dev/null || fail "the window manager cannot activate the window"
wait_for_pixel $((wx + toolbar_empty_x)) $((wy + 16)) 333333 || fail "toolbar background ($colour)"
before="$(sum_of "$existing")"

# 1. Save as onto the existing name, Return twice 150 ms apart.
open_popup
click_at "$(strip_button 1)" $strip_y
rest_pointer
wait_for_pixel $((wx + ${box_spot% *})) $((wy + ${box_spot#* })) "$floating_panel" || fail "no save window ($colour)"
xdotool key ctrl+a sleep 0.2 type --delay 40 "Other"
xdotool key --delay 150 Return Return
if ! wait_for_question; then
    [ "$(sum_of "$existing")" = "$before" ] || fail "save: the second Return overwrote the preset, no question seen"
    fail "save: no question after the first Return ($colour)"
fi
sleep 1
question_shown || fail "save: the second Return closed the question"
[ "$(sum_of "$existing")" = "$before" ] || fail "save: the second Return overwrote the preset unasked"
echo "save: Return twice 150 ms apart left the question on screen and the preset as it was"

sleep 1.5
shoot overwrite_question
question_shown || fail "save: the question went by itself"
[ "$(sum_of "$existing")" = "$before" ] || fail "save: the held Return overwrote the preset later"
xdotool key Return
wait_for_file_change "$existing" "$before" || fail "save: Return on the question seen for 1.5 s did not overwrite"
wait_for_pixel $((wx + toolbar_empty_x)) $((wy + 16)) 333333 || fail "save: the question stayed after Return ($colour)"
echo "save: Return on the question seen for 1.5 s overwrote the preset"

# 2. The delete button, and Return 60 ms after its click. The overwritten preset is the current one.
open_popup
xdotool mousemove $((wx + strip_delete_x)) $((wy + strip_y)) sleep 0.3 click 1 sleep 0.06 key Return
rest_pointer
if ! wait_for_question; then
    [ -f "$existing" ] || fail "delete: Return 60 ms after the click deleted the preset, no question seen"
    fail "delete: no question ($colour)"
fi
sleep 1
question_shown || fail "delete: Return 60 ms after the click closed the question"
[ -f "$existing" ] || fail "delete: Return 60 ms after the click deleted the preset unasked"
echo "delete: Return 60 ms after the click left the question on screen and the preset"

sleep 1.5
shoot delete_question
[ -f "$existing" ] || fail "delete: the held Return deleted the preset later"
xdotool key Return
wait_for_file_change "$existing" gone || fail "delete: Return on the question seen for 1.5 s did not delete"
wait_for_pixel $((wx + toolbar_empty_x)) $((wy + 16)) 333333 || fail "delete: the question stayed after Return ($colour)"
echo "delete: Return on the question seen for 1.5 s deleted the preset"

"$tools/fm_x11_tool" close "$title" || fail "no window to close"
wait_for_exit questions Quit
echo "PASSED"
