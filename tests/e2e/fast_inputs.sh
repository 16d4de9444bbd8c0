#!/usr/bin/env bash
# Inputs that come faster than the editor's animations and windows, sent as a person's mouse and keyboard send them
# (xdotool on a display of its own with a window manager, openbox, and a JACK server on its dummy driver):
#  1. a double click on the main-menu button, the second click 120 ms and then 200 ms after the first;
#  2. a click on the main-menu button and Escape at once, within the menu's quarter-second slide;
#  each leaves the editor usable: the menu ends open (and one Escape shuts it) or shut, the editor is not left
#  dimmed, and a click on the MODE switch then moves it;
#  3. a double click on the preset popup's search button opens the search window, leaves the knob panel as it was,
#  and one Escape closes the window;
#  4. a double click on a preset row of the popup loads it and leaves the knob panel beneath as it was.
# With FM_E2E_SCREENSHOTS set to a folder, what the display showed at each step is saved there.
# Exits 77 (skipped) where Xvfb, openbox, xdotool, ImageMagick or jackd are missing.
set -uo pipefail

app="$1"
tools="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_session.sh"

e2e_require_tools Xvfb openbox xdotool xwininfo import convert jackd jack_wait python3
e2e_require_helpers fm_x11_tool
e2e_make_work
e2e_keep_screenshots fast_inputs_failure
e2e_start_display 1600x1000
e2e_start_window_manager
e2e_start_jack fmfast
e2e_write_jack_setup

# The layout at 1144 x 600: the menu button, an empty spot of the toolbar (dimmed under the menu's veil and under
# modal windows), the menu's header, the preset combo box and its popup's action strip (for a factory preset:
# reload, save as, folder, search; 32 wide with gaps of 10) and a spot of its panel, its first preset row over an
# empty spot of the knob panel, the MODE switch's segments, and a part of the knob panel that no window here covers
# (its logo and LEVEL knob).
menu_x=98
toolbar_empty_x=900
header_x=240 header_y=58
combo_x=618
strip_y=57
strip_button() { echo $((413 + 20 + $1 * 42)); }
popup_spot="700 87" popup_panel=333333
first_row="450 109"
mode_y=243
mode_x() { echo $((182 + ($1 - 1) * 61)); } # beside the segment's number
search_spot="$(((1144 - 636) / 2 + 30)) $(((600 - 458) / 2 + 30))"
floating_panel=3E3E3E

# Moves the pointer to a point of the window and lets it rest there, so the press comes where a person's would.
point_at() { xdotool mousemove $((wx + $1)) $((wy + $2)) sleep 0.3; }
rest() { xdotool mousemove $((wx + 600)) $((wy + 585)); }
header_shown() { [ "$(pixel_of_last $((wx + header_x)) $((wy + header_y)))" = 72AEDF ]; }
toolbar_plain() { [ "$(pixel_of_last $((wx + toolbar_empty_x)) $((wy + 16)))" = 333333 ]; }
# A checksum of the knob panel's part that no window here covers: 170 x 230 at (900, 60).
panel_sum() { area_sum 170 230 $((wx + 900)) $((wy + 60)); }

# Waits up to 15 s for the menu to settle: open with its veil (the header shown) or shut without one (the toolbar
# undimmed); "open" or "shut" in $menu_state. A menu shut under a veil that stays is the dead editor.
wait_for_menu_to_settle() # what
{
    local deadline=$((SECONDS + 15)) last="" now
    while :; do
        screenshot
        now=other
        header_shown && now=open
        ! header_shown && toolbar_plain && now=shut
        [ "$now" != other ] && [ "$now" = "$last" ] && menu_state=$now && return 0
        last=$now
        [ "$SECONDS" -lt "$deadline" ] ||
            fail "$1: the menu shut but the editor stayed dimmed under its veil (toolbar $(pixel_of_last \
$((wx + toolbar_empty_x)) $((wy + 16))))"
        sleep 0.4
    done
}

# True when the screen pixel is plainly red (a lit MODE segment), whatever its exact shade.
pixel_red()
{
    local c r g b
    c="$(pixel "$1" "$2")"
    r=$((16#${c:0:2})) g=$((16#${c:2:2})) b=$((16#${c:4:2}))
    [ "$r" -gt 150 ] && [ "$g" -lt 110 ] && [ "$b" -lt 110 ]
}

# Opens the preset popup with a click on the combo box and waits for its panel.
open_popup()
{
    point_at $combo_x 16
    xdotool click 1
    wait_for_pixel $((wx + ${popup_spot% *})) $((wy + ${popup_spot#* })) $popup_panel ||
        fail "the preset popup did not open ($colour)"
    sleep 0.5 # the menu takes no click in its first moments
}

# After WHAT: at most one Escape brings the plain editor back, and a click on a MODE segment moves the switch.
mode_segment=3
editor_answers() # what
{
    local what="$1"
    wait_for_menu_to_settle "$what"
    shoot "${what// /_}"
    if [ "$menu_state" = open ]; then
        xdotool key Escape
        wait_for_menu_to_settle "$what, then Escape"
        [ "$menu_state" = shut ] || fail "$what: one Escape did not shut the menu"
    fi
    local x
    x=$(mode_x $mode_segment)
    point_at "$x" $mode_y
    xdotool click 1
    rest
    local deadline=$((SECONDS + 15))
    until pixel_red $((wx + x)) $((wy + mode_y)); do
        [ "$SECONDS" -lt "$deadline" ] || fail "$what: a click on MODE $mode_segment did not move the switch"
        sleep 0.3
    done
    echo "$what: the menu ended $menu_state, the editor answered a click on MODE $mode_segment"
    mode_segment=$((mode_segment == 3 ? 4 : 3))
}


#-----------------------------------------------------------------------------------------------------------------
start_app fast
wait_for_size 1144 600 || fail "a first start did not open at 1144 x 600 ($(geometry))"
rest
xdotool windowactivate --sync "$win" 2>/dev/null || fail "the window manager cannot activate the window"
wait_for_pixel $((wx + toolbar_empty_x)) $((wy + 16)) 333333 || fail "toolbar background ($colour)"

# 1. Double clicks on the menu button.
for gap in 120 200; do
    point_at $menu_x 16
    xdotool click --repeat 2 --delay "$gap" 1
    rest
    editor_answers "a double click on the menu button ($gap ms)"
done

# 2. The menu button and Escape at once.
point_at $menu_x 16
xdotool click 1 key Escape
rest
editor_answers "the menu button and Escape at once"

# 3. A double click on the popup's search button.
before="$(panel_sum)"
open_popup
point_at "$(strip_button 3)" $strip_y
xdotool click --repeat 2 --delay 150 1
rest
wait_for_pixel $((wx + ${search_spot% *})) $((wy + ${search_spot#* })) $floating_panel ||
    fail "the double click on search showed no search window ($colour)"
shoot search_double_click
sleep 1
[ "$(panel_sum)" = "$before" ] || fail "the double click on search changed the knob panel beneath"
xdotool key Escape
wait_for_pixel_not $((wx + ${search_spot% *})) $((wy + ${search_spot#* })) $floating_panel ||
    fail "one Escape did not close the search window after the double click"
echo "search: the double click opened the window, the knob panel stayed, one Escape closed it"

# 4. A double click on the popup's first preset row.
open_popup
shoot popup_before_row
point_at $first_row
xdotool click --repeat 2 --delay 150 1
rest
wait_for_pixel_not $((wx + ${popup_spot% *})) $((wy + ${popup_spot#* })) $popup_panel ||
    fail "the popup stayed after a row was chosen"
sleep 1
shoot row_double_click
[ "$(panel_sum)" = "$before" ] || fail "the double click on a preset row changed the knob panel beneath"
echo "preset row: the double click loaded it and left the knob panel as it was"

"$tools/fm_x11_tool" close "$title" || fail "no window to close"
wait_for_exit fast Quit
echo "PASSED"
