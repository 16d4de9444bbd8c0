#!/usr/bin/env bash
# One press, one action inside the dialogs and around the view button, checked as a person would: the stand-alone
# application on a display of its own with a window manager (openbox) and a JACK server on its dummy driver, clicks
# and keys sent through the display (xdotool):
#  1. Settings: a double click on the checked entry of the Output Device, Input Device, Sample rate and Device Type
#     lists, the second click 120 and 250 ms after the first, leaves every row of the page as one click does (the
#     entry closed its list at the first click; the second click reached nothing beneath it), and the settings file
#     keeps every channel in use after the quit;
#  2. Ctrl+Up behind the settings and behind About leaves the knob panel as it was; with no dialog over it, Ctrl+Up
#     collapses the panel and Ctrl+Down expands it;
#  3. About: a double click on "Website" opens the browser once; a double click on "License" shows the licence as
#     one click does, with nothing selected in it;
#  4. with the compact view at 125 %, a double click on the normal view's compact-view button switches the view
#     once and does not open the preset menu that the compact view puts under the pointer.
# With FM_E2E_SCREENSHOTS set to a folder, what the display showed at each step is saved there.
# Exits 77 (skipped) where Xvfb, openbox, xdotool, ImageMagick or jackd are missing.
set -uo pipefail

app="$1"
tools="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_session.sh"

e2e_require_tools Xvfb openbox xdotool xwininfo import convert jackd jack_wait python3
e2e_require_helpers fm_x11_tool
e2e_make_work
e2e_keep_screenshots modal_presses_failure
# The compact view at 125 % is 1662 wide.
e2e_start_display 1920x1080
e2e_start_window_manager
e2e_start_jack fmmodal
e2e_write_jack_setup

# A stand-in for the desktop's browser opener: each address it is given becomes a line of a record.
opened="$work/opened.txt"
mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' "$opened" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

# The layout at 1144 x 600: the menu button and its rows (38 high below the 64 high header), an empty spot of the
# toolbar (dimmed under a dialog), the compact-view button, and a part of the knob panel that no dialog here covers.
menu_x=98
menu_row_y() { echo $((64 + $1 * 38 + 19)); }
toolbar_empty_x=900
compact_x=$((80 + 910 + 18))
panel_sum() { area_sum 150 200 $((wx + 64)) $((wy + 90)); }
# The settings dialog: each list's box and where the list shows its checked entry (over the row below the box), and
# the page's three sections without their title strips (where the level meters are).
declare -A list_box=([output]="680 283" [input]="680 413" [rate]="680 177" [type]="680 145")
declare -A list_entry=([output]="686 322" [input]="722 451" [rate]="722 215" [type]="722 205")
entry_colour=72AEDF
# A list's shadow leaves the rows beneath it a shade off here and there once it goes: the page is compared by eye,
# a pixel counting as changed when it is more than a few per cent off.
keep_page() { screenshot && convert "$work/screen.png" -crop 600x390+$((wx + 272))+$((wy + 96)) +repage "$work/$1.png"; }
same_page() { [ "$(compare -metric AE -fuzz 4% "$work/$1.png" "$work/$2.png" null: 2>&1)" = 0 ]; }
# About, centred: its panel's colour, the Website link and "License", and the licence text.
about_spot="440 298" about_panel=3B3B3B
website_y=$((90 + 238))
license_spot="572 $((90 + 358))"
license_sum() { area_sum 328 372 $((wx + 408)) $((wy + 130)); }
# The compact view at 125 % (1662 x 418): the scale button before the scale, the normal-view button after it, and a
# spot of the preset menu that opens under the pointer of the compact-view button.
scale_x=$((80 + 1050 + 18))
normal_x=$(((80 + 1004 + 18) * 5 / 4)) normal_y=20
popup_spot="744 80" popup_panel=333333

point_at() { xdotool mousemove $((wx + $1)) $((wy + $2)) sleep 0.3; }
click_at() { point_at "$1" "$2"; xdotool click 1 sleep 0.2; rest_pointer; }

choose_from_menu() # row
{
    click_at $menu_x 16
    wait_for_pixel $((wx + 240)) $((wy + 58)) 72AEDF || fail "the menu did not open ($colour)"
    sleep 0.5 # the slide
    click_at 100 "$(menu_row_y "$1")"
    wait_for_pixel_not $((wx + 240)) $((wy + 58)) 72AEDF || fail "the menu stayed open after a choice"
}

# Opens a list of the settings and waits for its checked entry.
open_list() # name
{
    local box="${list_box[$1]}" entry="${list_entry[$1]}"
    click_at ${box% *} ${box#* }
    wait_for_pixel $((wx + ${entry% *})) $((wy + ${entry#* })) $entry_colour || fail "$1: the list did not open ($colour)"
    sleep 0.5 # the list takes no click in its first moments
}

#-----------------------------------------------------------------------------------------------------------------
start_app modal
wait_for_size 1144 600 || fail "a first start did not open at 1144 x 600 ($(geometry))"
rest_pointer
xdotool windowactivate --sync "$win" 2>/dev/null || fail "the window manager cannot activate the window"
wait_for_pixel $((wx + toolbar_empty_x)) $((wy + 16)) 333333 || fail "toolbar background ($colour)"
panel_before="$(panel_sum)"

# 1. Double clicks on the checked entries of the settings' lists.
choose_from_menu 0
wait_for_pixel $((wx + 500)) $((wy + 500)) 4F4F4F || fail "the settings did not open ($colour)"
sleep 1
for case in "output 120" "output 250" "input 120" "input 250" "rate 120" "type 250"; do
    name="${case% *}" gap="${case#* }"
    entry="${list_entry[$name]}"
    # The page after one click on the entry, which changes nothing but where the keys are.
    open_list "$name"
    click_at ${entry% *} ${entry#* }
    wait_for_pixel_not $((wx + ${entry% *})) $((wy + ${entry#* })) $entry_colour || fail "$name: the list stayed"
    sleep 1
    keep_page one_click
    shoot "${name}_${gap}_one_click"
    open_list "$name"
    shoot "${name}_list"
    point_at ${entry% *} ${entry#* }
    xdotool click --repeat 2 --delay "$gap" 1
    rest_pointer
    wait_for_pixel_not $((wx + ${entry% *})) $((wy + ${entry#* })) $entry_colour || fail "$name: the list stayed"
    sleep 1
    shoot "${name}_${gap}_double_click"
    keep_page double_click
    same_page one_click double_click || fail "$name: a double click on the checked entry ($gap ms) changed the page"
    echo "$name list: a double click on its checked entry ($gap ms) left the page as it was"
done

# 2. Ctrl+Up behind the settings changes nothing.
behind="$(panel_sum)"
xdotool key ctrl+Up
sleep 1
[ "$(panel_sum)" = "$behind" ] || fail "Ctrl+Up behind the settings changed the knob panel"
xdotool key Escape
wait_for_pixel $((wx + toolbar_empty_x)) $((wy + 16)) 333333 || fail "Escape did not close the settings ($colour)"
[ "$(panel_sum)" = "$panel_before" ] || fail "the knob panel is not as it was before the settings"
echo "settings: Ctrl+Up behind them left the knob panel as it was"

# 3. About: the Website link, Ctrl+Up behind it, and "License".
choose_from_menu 2
wait_for_pixel $((wx + ${about_spot% *})) $((wy + ${about_spot#* })) $about_panel || fail "About did not open ($colour)"
sleep 1
for case in "520 120" "640 250"; do
    point_at "${case% *}" $website_y
    xdotool click --repeat 2 --delay "${case#* }" 1
    rest_pointer
    sleep 1
done
deadline=$((SECONDS + 15))
until [ "$(wc -l <"$opened" 2>/dev/null || echo 0)" -ge 2 ] || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.3; done
sleep 1 # an opener started by a second click would have written by now
[ "$(wc -l <"$opened" 2>/dev/null || echo 0)" -eq 2 ] ||
    fail "two double clicks on Website opened the browser $(wc -l <"$opened" 2>/dev/null || echo 0) times"
echo "about: each double click on Website opened the browser once"

behind="$(panel_sum)"
xdotool key ctrl+Up
sleep 1
[ "$(panel_sum)" = "$behind" ] || fail "Ctrl+Up behind About changed the knob panel"

click_at $license_spot
sleep 1
one_click="$(license_sum)"
shoot license_one_click
xdotool key Escape
sleep 1
point_at $license_spot
xdotool click --repeat 2 --delay 120 1
rest_pointer
sleep 1
shoot license_double_click
[ "$(license_sum)" = "$one_click" ] || fail "a double click on License did not show the licence as one click does"
echo "about: a double click on License showed the licence with nothing selected"
xdotool key Escape sleep 0.5 key Escape
wait_for_pixel $((wx + toolbar_empty_x)) $((wy + 16)) 333333 || fail "Escape did not close About ($colour)"
[ "$(panel_sum)" = "$panel_before" ] || fail "the knob panel is not as it was before About"

# Seen, the panel answers the keys.
xdotool key ctrl+Up
deadline=$((SECONDS + 15))
while [ "$(panel_sum)" = "$panel_before" ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.3; done
[ "$(panel_sum)" != "$panel_before" ] || fail "Ctrl+Up did not collapse the knob panel with no dialog over it"
xdotool key ctrl+Down
deadline=$((SECONDS + 15))
while [ "$(panel_sum)" != "$panel_before" ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.3; done
[ "$(panel_sum)" = "$panel_before" ] || fail "Ctrl+Down did not expand the knob panel again"
echo "keys: Ctrl+Up and Ctrl+Down collapse and expand the knob panel only with no dialog over it"

# 4. The compact view at 125 %, and double clicks on the compact-view button of the normal view.
click_at $compact_x 16
wait_for_size 1330 334 || fail "the compact view is not 1330 x 334 ($(geometry))"
sleep 1
point_at $scale_x 16
xdotool click 1 sleep 0.8 key Down sleep 0.2 key Down sleep 0.2 key Down sleep 0.2 key Return
wait_for_size 1662 418 || fail "125 % did not scale the compact view ($(geometry))"
sleep 1
for gap in 120 250; do
    click_at $normal_x $normal_y
    wait_for_size 1144 600 || fail "the normal view did not come back ($(geometry))"
    sleep 1
    point_at $compact_x 16
    xdotool click --repeat 2 --delay "$gap" 1
    wait_for_size 1662 418 || fail "a double click ($gap ms) did not show the compact view at 125 % ($(geometry))"
    sleep 1
    shoot "compact_${gap}_double_click"
    [ "$(pixel $((wx + ${popup_spot% *})) $((wy + ${popup_spot#* })))" != $popup_panel ] ||
        fail "the second click ($gap ms) opened the preset menu"
    rest_pointer
    echo "view button: a double click ($gap ms) switched to the compact view and opened no preset menu"
done

"$tools/fm_x11_tool" close "$title" || fail "no window to close"
wait_for_exit modal Quit
setup="$(read_setting audioSetup)"
echo "stored device set-up: $setup"
# A channel turned off would be stored as a list of the channels in use.
[[ "$setup" == *'deviceType="JACK"'* && "$setup" != *Chans=* ]] || fail "the stored set-up is not the one started with"
echo "PASSED"
