#!/usr/bin/env bash
# The stand-alone window stays on the screen and within its size limits, used as a person would: on a 1920 x 1080
# display of its own with a window manager (openbox), the application is started with a fresh configuration and
#  1. the normal view opens wholly on the screen and tells the window manager its minimum size: a resize to
#     500 x 400 by the window manager leaves it at 1144 x 600;
#  2. the compact view (1330 x 334) keeps one size: the window manager is given it as the only size;
#  3. the scale menu does not offer 150 % (1995 pixels wide); 125 % is the largest, and choosing it with the
#     window half off the screen's right edge brings the whole window onto the screen;
#  4. a restart with 150 % stored (as on a larger screen) opens the compact view at 125 %, wholly on the screen;
#  5. switching back to the normal view leaves the window wholly on the screen.
# With FM_E2E_SCREENSHOTS set to a folder, the scale menu, the compact view at 125 % and the normal view after
# switching back are saved there.
# Exits 77 (skipped) where Xvfb, openbox, xdotool, xprop or ImageMagick are missing.
set -uo pipefail

app="$1"
tools="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_session.sh"
state_tool="$(dirname "${BASH_SOURCE[0]}")/tools/filter_state.py"

e2e_require_tools Xvfb openbox xdotool xwininfo xprop import convert python3
e2e_require_helpers fm_x11_tool
e2e_make_work
e2e_keep_screenshots window_on_screen_failure
e2e_start_display 1920x1080
e2e_start_window_manager
sleep 1

screen_w=1920 screen_h=1080

# Fails unless the window (as geometry takes it) lies wholly on the screen.
expect_on_screen() # what
{
    local x y w h
    read -r x y w h < <(geometry "$win")
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le $screen_w ] && [ $((y + h)) -le $screen_h ] ||
        fail "$1: the window ($w x $h at $x,$y) leaves the $screen_w x $screen_h screen"
}

# The window manager's size limits of the window: "min_w min_h max_w max_h" (0 where there are none).
size_hints()
{
    xprop -id "$win" WM_NORMAL_HINTS | awk '/minimum size/ {split($0, a, ": "); split(a[2], m, " by "); mw = m[1]; mh = m[2]}
        /maximum size/ {split($0, a, ": "); split(a[2], m, " by "); xw = m[1]; xh = m[2]}
        END {print mw + 0, mh + 0, xw + 0, xh + 0}'
}

# Waits up to 15 s for the window manager's size limits to be these.
wait_for_hints() # min_w min_h max_w max_h
{
    local deadline=$((SECONDS + 15))
    while [ "$SECONDS" -lt "$deadline" ]; do
        [ "$(size_hints)" = "$*" ] && return 0
        sleep 0.2
    done
    return 1
}

# Asks the window manager for a size, then for a move it has to answer: once the move is done, the resize request
# before it has been dealt with as well. The window then has the size the limits allowed.
resize_through_window_manager() # width height
{
    local x y
    read -r x y _ _ < <(geometry "$win")
    xdotool windowsize "$win" "$1" "$2"
    timeout 15 xdotool windowmove --sync "$win" $((x + 10)) $((y + 10)) >/dev/null 2>&1 ||
        fail "the window manager did not move the window"
}

# Waits for the window to take a view's size, wholly on the screen, with these size limits for the window manager,
# and to keep that size when the window manager is asked for 500 x 400.
expect_view() # what width height min_w min_h max_w max_h
{
    wait_for_size "$2" "$3" "$win" || fail "$1: the window is not $2 x $3 ($(geometry "$win"))"
    expect_on_screen "$1"
    wait_for_hints "$4" "$5" "$6" "$7" || fail "$1: the window manager was not told the limits $4 x $5 to $6 x $7 ($(size_hints))"
    resize_through_window_manager 500 400
    wait_for_size "$2" "$3" "$win" || fail "$1: the window manager resized the window to $(geometry "$win")"
}

# Opens the compact view's scale menu with the window at the scale given (in per cent) and picks the entry DOWNS
# steps down (the menu's keys skip entries that are not offered and wrap round at the end).
choose_scale() # scale_percent downs
{
    open_scale_menu "$1"
    for _ in $(seq "$2"); do xdotool key Down sleep 0.2; done
    xdotool key Return
}

# Clicks the compact view's scale button with the window at the scale given (in per cent) and waits up to 15 s for
# the menu to be drawn below it (a loaded machine may take its time); keys typed before that would go nowhere.
open_scale_menu() # scale_percent
{
    local x y cx area before deadline=$((SECONDS + 15))
    read -r x y _ _ < <(geometry "$win")
    cx=$((x + 1148 * $1 / 100))
    xdotool mousemove "$cx" $((y + 16 * $1 / 100)) sleep 0.3
    area="50 $((40 * $1 / 100)) $((cx - 10)) $((y + 44 * $1 / 100))"
    before="$(area_sum $area)"
    xdotool click 1
    while [ "$(area_sum $area)" = "$before" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the scale menu did not open"
        sleep 0.2
    done
    sleep 0.3
}

#-----------------------------------------------------------------------------------------------------------------
# 1. The normal view on a first start, and its minimum size
start_app first
expect_view "first start" 1144 600 1144 600 10000 10000
echo "normal view: on the screen, not smaller than 1144 x 600 for the window manager"

# 2. The compact view keeps one size
read -r wx wy _ _ < <(geometry "$win")
click_for_size $((wx + 1008)) $((wy + 16)) 1330 334 || fail "the compact view did not open at 1330 x 334 ($(geometry "$win"))"
expect_view "compact view" 1330 334 1330 334 1330 334
echo "compact view: one size for the window manager"

# 3. 150 % is not offered; 125 % with the window half off the screen's right edge
open_scale_menu 100
shoot scale_menu
xdotool key Escape sleep 0.5
# Four steps down pass 75, 100 and 125 % and, with no 150 % to land on, wrap round to 75 %.
choose_scale 100 4
wait_for_size 998 251 "$win" || fail "the fourth entry of the scale menu was not 75 % again ($(geometry "$win"))"
# Its right edge off the screen, its scale button still on it.
timeout 15 xdotool windowmove --sync "$win" 1000 300 >/dev/null 2>&1 || fail "the window manager did not move the window"
choose_scale 75 3
wait_for_size 1662 418 "$win" || fail "125 % did not scale the window to 1662 x 418 ($(geometry "$win"))"
expect_on_screen "compact view at 125 %"
wait_for_hints 1662 418 1662 418 || fail "the window manager was not given the size at 125 % ($(size_hints))"
sleep 1
shoot compact_at_125_percent
echo "scales: 150 % not offered, 125 % on the screen"

"$tools/fm_x11_tool" close "$title" || fail "no window to close"
wait_for_exit first "its close button was clicked"

# 4. A restart with 150 % stored
python3 "$state_tool" "$settings" ui view_scale 1.5 || fail "cannot store 150 %"
start_app restart
wait_for_size 1662 418 "$win" || fail "a restart with 150 % stored did not open at 125 % ($(geometry "$win"))"
expect_on_screen "restart with 150 % stored"
echo "restart: 150 % stored, shown at 125 % on the screen"

# 5. Back to the normal view
read -r wx wy _ _ < <(geometry "$win")
click_for_size $((wx + 1102 * 125 / 100)) $((wy + 20)) 1144 600 ||
    fail "the normal view did not come back at 1144 x 600 ($(geometry "$win"))"
expect_on_screen "normal view after the compact view"
wait_for_hints 1144 600 10000 10000 || fail "the normal view's limits did not come back ($(size_hints))"
sleep 1
shoot normal_after_switching_back
"$tools/fm_x11_tool" close "$title" || fail "no window to close"
wait_for_exit restart "its close button was clicked"
echo "normal view: back on the screen with its limits"

echo "PASSED"
