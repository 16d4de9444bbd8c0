#!/usr/bin/env bash
# Undo and redo used as a person would: the stand-alone application on a display of its own with a window manager
# (openbox) and a JACK server on its dummy driver, driven with xdotool. In state B the gain knob is dragged and the
# Bright switch clicked, with a pause after each; then checked is what a person sees:
#  1. the first undo turns Bright back and leaves the knob as dragged, with B still the active state;
#  2. the second undo puts the knob back, B still active;
#  3. redo turns the knob again, and a second redo Bright;
#  4. undo three times: the last one takes back the switch to B, and A is active again;
#  5. in A, the gain knob dragged and MODE's fourth position clicked, a pause after each: one undo takes back the
#     click alone, the knob stays as dragged; the same with a click on MID BOOST.
# With FM_E2E_SCREENSHOTS set to a folder, the window after the edits and after each undo is saved there.
# Exits 77 (skipped) where Xvfb, openbox, xdotool, ImageMagick or jackd are missing.
set -uo pipefail

app="$1"
tools="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_session.sh"

e2e_require_tools Xvfb openbox xdotool xwininfo import convert jackd jack_wait python3
e2e_require_helpers fm_x11_tool
e2e_make_work
e2e_keep_screenshots undo_failure
e2e_start_display 1600x1000
e2e_start_window_manager
e2e_start_jack fmundo
e2e_write_jack_setup

# Clicks a point of the window (in its own pixels at scale 1) and moves the pointer out of the way.
click_at() { xdotool mousemove $((wx + $1)) $((wy + $2)) sleep 0.3 click 1 sleep 0.2 mousemove $((wx + 600)) $((wy + 585)); }

# The layout at 1144 x 600 with the own title bar: the toolbar's undo, redo, A and B buttons (centres); the knob
# panel's frame at (58, 52), the gain knob and the Bright switch inside it. Bright's area is its lever, inside the
# focus mark: the click on it gives it the keys and the mark, and the next click on the toolbar takes them away.
undo_x=$((80 + 55 + 18)) redo_x=$((80 + 55 + 18 + 46))
a_x=$((80 + 147)) b_x=$((80 + 193))
gain_x=$((58 + 405 + 43)) gain_y=$((52 + 46 + 43))
bright_x=$((58 + 729 + 16)) bright_y=$((52 + 39 + 20))
knob_area() { echo "60 60 $((wx + gain_x - 30)) $((wy + gain_y - 30))"; }
bright_area() { echo "20 28 $((wx + bright_x - 10)) $((wy + bright_y - 14))"; }
# The mode selector's fourth segment (61 pixels each) and the mid-boost switch, below the scope.
mode4_x=$((58 + 108 + 3 * 61 + 30)) mode_y=$((52 + 178 + 14))
mid_x=$((58 + 129 + 44)) mid_y=$((52 + 211 + 18))
mode_area() { echo "240 24 $((wx + 58 + 110)) $((wy + 52 + 180))"; }
mid_area() { echo "80 30 $((wx + mid_x - 40)) $((wy + mid_y - 15))"; }

# Drags the gain knob up in two steps of PIXELS each and moves the pointer out of the way.
drag_gain() # pixels
{
    xdotool mousemove $((wx + gain_x)) $((wy + gain_y)) sleep 0.3 mousedown 1 sleep 0.2 \
        mousemove_relative -- 0 -"$1" sleep 0.2 mousemove_relative -- 0 -"$1" sleep 0.2 mouseup 1 sleep 0.2 \
        mousemove $((wx + 600)) $((wy + 585))
}

# Waits up to 15 s for a screen area to show a checksum (true) or to leave it (with "not").
wait_for_area() # area sum [not]
{
    local deadline=$((SECONDS + 15)) now
    while :; do
        now="$(area_sum $1)"
        if [ -z "${3:-}" ]; then [ "$now" = "$2" ] && return 0; else [ "$now" != "$2" ] && return 0; fi
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.3
    done
}

active_is() # a|b: the active state's button has the hover background
{
    local x=$a_x
    [ "$1" = b ] && x=$b_x
    wait_for_pixel $((wx + x + 5)) $((wy + 8)) 424242
}

press() # undo|redo
{
    local x=$undo_x
    [ "$1" = redo ] && x=$redo_x
    click_at "$x" 16
}

#-----------------------------------------------------------------------------------------------------------------
start_app undo
[ "$ww" -eq 1144 ] && [ "$wh" -eq 600 ] || fail "the window is not 1144 x 600 (${ww}x$wh)"
rest_pointer
wait_for_pixel $((wx + 900)) $((wy + 16)) 333333 || fail "toolbar background ($colour)"

click_at $((b_x + 18)) 16
active_is b || fail "B did not become active ($colour)"
sleep 1

knob_before="$(area_sum $(knob_area))"
bright_before="$(area_sum $(bright_area))"
drag_gain 40
wait_for_area "$(knob_area)" "$knob_before" not || fail "dragging the gain knob changed nothing"
sleep 1.5
knob_after="$(area_sum $(knob_area))"
click_at $bright_x $bright_y
wait_for_area "$(bright_area)" "$bright_before" not || fail "clicking Bright changed nothing"
sleep 1.5
bright_after="$(area_sum $(bright_area))"
shoot undo_edited
echo "edits: gain dragged, Bright clicked in state B"

# 1. and 2. One step at a time, in B
press undo
wait_for_area "$(bright_area)" "$bright_before" || fail "the first undo did not turn Bright back"
[ "$(area_sum $(knob_area))" = "$knob_after" ] || fail "the first undo also turned the knob"
active_is b || fail "the first undo left state B ($colour)"
shoot undo_first
press undo
wait_for_area "$(knob_area)" "$knob_before" || fail "the second undo did not put the knob back"
active_is b || fail "the second undo left state B ($colour)"
shoot undo_second
echo "undo: Bright, then the knob, state B kept"

# 3. Redo, one step at a time
press redo
wait_for_area "$(knob_area)" "$knob_after" || fail "the first redo did not turn the knob"
[ "$(area_sum $(bright_area))" = "$bright_before" ] || fail "the first redo also turned Bright"
press redo
wait_for_area "$(bright_area)" "$bright_after" || fail "the second redo did not turn Bright"
echo "redo: the knob, then Bright"

# 4. Back to A only with the undo of the switch
press undo
wait_for_area "$(bright_area)" "$bright_before" || fail "undo after redo did not turn Bright back"
press undo
wait_for_area "$(knob_area)" "$knob_before" || fail "undo after redo did not put the knob back"
active_is b || fail "state B left before its switch was undone ($colour)"
press undo
active_is a || fail "the undo of the switch did not make A active ($colour)"
shoot undo_switch
echo "undo: the switch to B last"

# 5. A click on a switch is a step of its own, never part of the drag before it.
switch_click_after_drag() # what x y area-function
{
    local knob_before knob_after switch_before
    knob_before="$(area_sum $(knob_area))"
    switch_before="$(area_sum $($4))"
    drag_gain 30
    wait_for_area "$(knob_area)" "$knob_before" not || fail "dragging the gain knob before $1 changed nothing"
    sleep 1.5
    knob_after="$(area_sum $(knob_area))"
    click_at "$2" "$3"
    wait_for_area "$($4)" "$switch_before" not || fail "clicking $1 changed nothing"
    sleep 1.5
    shoot "undo_$1_clicked"
    press undo
    wait_for_area "$($4)" "$switch_before" || fail "one undo did not take back the click on $1"
    sleep 1
    [ "$(area_sum $(knob_area))" = "$knob_after" ] || fail "one undo after the click on $1 also turned the knob back"
    shoot "undo_$1_undone"
    echo "undo after a drag and a click on $1: the click alone"
}
switch_click_after_drag mode $mode4_x $mode_y mode_area
switch_click_after_drag mid_boost $mid_x $mid_y mid_area

"$tools/fm_x11_tool" close "$title" || fail "no window to close"
wait_for_exit undo Quit
echo "PASSED"
