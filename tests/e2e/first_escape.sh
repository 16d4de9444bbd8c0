#!/usr/bin/env bash
# The first Escape after a menu or the preset popup opened a window closes it, checked as a person would: the
# stand-alone application on a display of its own with a window manager (openbox) and a JACK server on its dummy
# driver, the menu opened and its row chosen with the mouse, Escape pressed on the display's keyboard (xdotool) as
# soon as the window is seen, and only once:
#  1. "Settings..." from the main menu;
#  2. "About..." from the main menu;
#  3. "Check for latest update...": the notice that no site answers (an ordinary build reaches nobody);
#  4. the preset popup's "save as": the save window closes and saves nothing;
#  5. the preset popup's search: the search window closes.
# With FM_E2E_SCREENSHOTS set to a folder, each window is saved there as it was when Escape was pressed, and the
# editor once it closed.
# Exits 77 (skipped) where Xvfb, openbox, xdotool, ImageMagick or jackd are missing.
set -uo pipefail

app="$1"
tools="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_session.sh"

e2e_require_tools Xvfb openbox xdotool xwininfo import convert jackd jack_wait python3
e2e_require_helpers fm_x11_tool
e2e_make_work
e2e_keep_screenshots first_escape_failure
user_presets="$HOME/Documents/Kestrum/Plugin_Presets/$title"
e2e_start_display 1600x1000
e2e_start_window_manager
e2e_start_jack fmescape
e2e_write_jack_setup

# Clicks a point of the window and moves the pointer out of the way, off every control with a hover colour.
click_at() { xdotool mousemove $((wx + $1)) $((wy + $2)) sleep 0.3 click 1 sleep 0.2 mousemove $((wx + 600)) $((wy + 585)); }

# The layout at 1144 x 600: the menu button and an empty spot of the toolbar (dimmed under a modal window), the
# menu's header and its rows (38 high below the 64 high header), the preset combo box and its popup's action strip
# (for a factory preset: reload, save as, folder, search; 32 wide with gaps of 10).
menu_x=98
toolbar_empty_x=900
header_x=240 header_y=58
menu_row_y() { echo $((64 + $1 * 38 + 19)); }
combo_x=618
strip_y=57
strip_button() { echo $((413 + 20 + $1 * 42)); }
# A spot inside each window's panel, and the panel's colour there; the floating windows are centred in the editor.
settings_spot="500 500" settings_panel=4F4F4F
overlay_spot="440 298" overlay_panel=3B3B3B
save_spot="$(((1144 - 436) / 2 + 30)) $(((600 - 258) / 2 + 30))"
search_spot="$(((1144 - 636) / 2 + 30)) $(((600 - 458) / 2 + 30))"
floating_panel=3E3E3E

# Opens the main menu and chooses a row with the mouse; the menu has slid away when this returns.
choose_from_menu() # row
{
    click_at $menu_x 16
    wait_for_pixel $((wx + header_x)) $((wy + header_y)) 72AEDF || fail "the menu did not open ($colour)"
    click_at 100 "$(menu_row_y "$1")"
    wait_for_pixel_not $((wx + header_x)) $((wy + header_y)) 72AEDF || fail "the menu stayed open after a choice"
}

# Opens the preset popup and clicks a button of its action strip.
choose_from_popup() # strip-button
{
    click_at $combo_x 16
    sleep 1
    click_at "$(strip_button "$1")" $strip_y
}

# Waits for a window's panel at SPOT, presses Escape once and waits for the panel to go and the toolbar to be
# drawn undimmed; WHAT names the window in the messages and the screenshot.
first_escape_closes() # what x y panel-colour
{
    local what="$1" x="$2" y="$3" panel="$4"
    wait_for_pixel $((wx + x)) $((wy + y)) "$panel" || fail "$what: not shown ($colour)"
    shoot "${what// /_}"
    xdotool key Escape
    wait_for_pixel_not $((wx + x)) $((wy + y)) "$panel" || fail "$what: the first Escape did not close it"
    wait_for_pixel $((wx + toolbar_empty_x)) $((wy + 16)) 333333 ||
        fail "$what: the editor stayed dimmed after the first Escape ($colour)"
    shoot "${what// /_}_closed"
    echo "$what: closed by the first Escape"
}

#-----------------------------------------------------------------------------------------------------------------
start_app first
wait_for_size 1144 600 || fail "a first start did not open at 1144 x 600 ($(geometry))"
rest_pointer
xdotool windowactivate --sync "$win" 2>/dev/null || fail "the window manager cannot activate the window"
wait_for_pixel $((wx + toolbar_empty_x)) $((wy + 16)) 333333 || fail "toolbar background ($colour)"

# 1.-3. The main menu's rows: Settings, the update check, About.
choose_from_menu 0
first_escape_closes "settings" $settings_spot $settings_panel
choose_from_menu 2
first_escape_closes "about" $overlay_spot $overlay_panel
choose_from_menu 1
first_escape_closes "update notice" $overlay_spot $overlay_panel

# 4.-5. The preset popup's save and search windows.
choose_from_popup 1
first_escape_closes "save window" $save_spot $floating_panel
sleep 1
[ -z "$(find "$user_presets" -name '*.fuzzmarlin_preset' 2>/dev/null)" ] || fail "Escape in the save window saved"
choose_from_popup 3
first_escape_closes "search window" $search_spot $floating_panel

"$tools/fm_x11_tool" close "$title" || fail "no window to close"
wait_for_exit first Quit
echo "PASSED"
