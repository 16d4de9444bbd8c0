#!/usr/bin/env bash
# Keys that change the sound only where a control shows it has them, checked as a person would: the stand-alone
# application on a display of its own with a window manager (openbox) and a JACK server on its dummy driver,
# driven with xdotool, from a first start:
#  1. with nothing clicked, Return, Space and the arrow keys, pressed one at a time once the window has the keys
#     (past the knob panel's settling a second after start), leave BRIGHT and the whole window as they were drawn;
#  2. a click on BRIGHT flips it and draws the focus mark around it; Return then flips it back, as the mark says;
#  3. a click on the knob panel's background takes the mark away, and Return changes nothing any more;
#  4. the state the application writes when it ends holds BRIGHT as the one click left it.
# With FM_E2E_SCREENSHOTS set to a folder, the switch with and without its mark is saved there.
# Exits 77 (skipped) where Xvfb, openbox, xdotool, ImageMagick or jackd are missing.
set -uo pipefail

app="$1"
tools="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_session.sh"
state_tool="$(dirname "${BASH_SOURCE[0]}")/../standalone/tools/filter_state.py"

e2e_require_tools Xvfb openbox xdotool xwininfo import convert jackd jack_wait python3
e2e_require_helpers fm_x11_tool
e2e_make_work
e2e_keep_screenshots keys_at_start_failure
e2e_start_display 1600x1000
e2e_start_window_manager
e2e_start_jack fmkeys
e2e_write_jack_setup

# The knob panel's frame sits at (58, 52) of the 1144 x 600 window; on it BRIGHT at (729, 39), 33 x 41, and an
# empty stretch of the panel below the gain knob's caption.
bright_x=$((58 + 729)) bright_y=$((52 + 39))
background_x=$((58 + 300)) background_y=$((52 + 120))

bright_area() { area_sum 45 53 $((wx + bright_x - 6)) $((wy + bright_y - 6)); }
# The window above its status bar (whose processor load meter moves on its own).
window_area() { area_sum "$ww" $((wh - 32)) "$wx" "$wy"; }

# Waits up to SECONDS (10 by default) for the switch to be drawn other than it was (the first argument); false
# when it stays as it was.
wait_for_bright_change()
{
    local deadline=$((SECONDS + ${2:-10}))
    while [ "$SECONDS" -lt "$deadline" ]; do
        [ "$(bright_area)" != "$1" ] && return 0
        sleep 0.3
    done
    return 1
}

# Presses each key on its own and fails when BRIGHT is drawn otherwise than DRAWN after it (a switch flips on Return
# and on Space alike, so two keys at once could look as if nothing happened); WHEN says when in the message.
keys_leave_bright() # drawn when keys...
{
    local drawn="$1" when="$2" key
    shift 2
    for key; do
        xdotool key "$key"
        ! wait_for_bright_change "$drawn" 2 || fail "$key pressed $when changed BRIGHT"
    done
}

#-----------------------------------------------------------------------------------------------------------------
# 1. Keys at start
start_app first
wait_for_size 1144 600 || fail "a first start did not open at 1144 x 600 ($(geometry))"
rest_pointer
# The window manager gives a new window the keys; asked for here so that a slow start cannot leave them elsewhere.
xdotool windowactivate --sync "$win" 2>/dev/null || fail "the window manager cannot activate the window"
[ "$(xdotool getwindowfocus)" = "$win" ] || fail "the window does not have the keys ($(xdotool getwindowfocus))"
sleep 1
untouched="$(bright_area)"
window_at_start="$(window_area)"
shoot bright_at_start
keys_leave_bright "$untouched" "with nothing clicked" Return space Up Down Left Right Return
[ "$(window_area)" = "$window_at_start" ] || fail "keys pressed with nothing clicked changed the window's picture"
echo "keys at start: BRIGHT stays as it was"

# 2. A click gives the switch the keys and shows it
xdotool mousemove $((wx + bright_x + 16)) $((wy + bright_y + 20)) sleep 0.3 click 1 sleep 0.3
rest_pointer
wait_for_bright_change "$untouched" || fail "a click on BRIGHT did not change it"
clicked="$(bright_area)"
shoot bright_clicked_with_mark
xdotool key Return
wait_for_bright_change "$clicked" || fail "Return did not flip BRIGHT while it showed the focus mark"
flipped="$(bright_area)"
xdotool key Return
wait_for_bright_change "$flipped" || fail "a second Return did not flip BRIGHT back"
echo "click: BRIGHT flipped, marked, and Return flips it"

# 3. A click elsewhere on the panel takes the keys away
xdotool mousemove $((wx + background_x)) $((wy + background_y)) sleep 0.3 click 1 sleep 0.3
rest_pointer
sleep 1
unmarked="$(bright_area)"
[ "$unmarked" != "$clicked" ] || fail "the focus mark stayed after a click on the panel's background"
shoot bright_after_background_click
keys_leave_bright "$unmarked" "after a click on the panel's background" Return space Up Down
echo "background: the mark went, and keys change nothing"

# 4. What the application keeps: BRIGHT as the one click left it (it starts off in the default preset)
"$tools/fm_x11_tool" close "$title" || fail "no window to close"
wait_for_exit first Quit
# BRIGHT is the Baxandall stage's on/off.
stored="$(python3 "$state_tool" "$settings" effect AD641BBA-D7AE-46BC-A420-366E2BA4E5A4 on_off)" ||
    fail "no BRIGHT in the stored state"
python3 -c "import sys; sys.exit(0 if float('$stored') > 0.5 else 1)" ||
    fail "BRIGHT was stored as $stored, not on as the one click left it"
echo "stored: BRIGHT on"

echo "PASSED"
