#!/usr/bin/env bash
# The stand-alone window's own title-bar buttons, used as a person would: on a display of its own with a
# window manager (openbox), the application is started with a fresh configuration and
#  1. shows three round buttons at the window's top left (close, minimise, maximise at x 10, 31, 52; y 10;
#     22 x 19), drawn in the Default theme's button colour;
#  2. a click on maximise fills the screen and a second one gives the old size back;
#  3. a click on minimise iconifies the window;
#  4. a click on close ends the application cleanly;
#  5. with "native_window" on, the window manager frames the window and no own buttons are drawn.
# Exits 77 (skipped) where Xvfb, openbox, xdotool or ImageMagick are missing.
set -uo pipefail

app="$1"
tools="$2"
title="Kestrum-FuzzMarlin"

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; for f in "$work"/*.log; do echo "--- $f"; tail -n 20 "$f"; done; exit 1; }

for tool in Xvfb openbox xdotool xwininfo xprop import convert; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (scripts/install-deps.sh installs it)"
done
[ -x "$tools/fm_x11_tool" ] || skip "the helper tools were not built"

work="$(mktemp -d)"
pids=()
cleanup()
{
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Kestrum"
global_settings="$XDG_CONFIG_HOME/Kestrum/${title}_plugin.config"

Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x900x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"
"$tools/fm_x11_tool" intern || fail "cannot reach the display"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

# The colour of one screen pixel as RRGGBB.
pixel()
{
    import -window root "$work/screen.png" 2>/dev/null || fail "no screenshot"
    convert "$work/screen.png" -crop "1x1+$1+$2" +repage -depth 8 txt:- | sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | head -n 1
}

window_id() { xdotool search --name "^$title\$" 2>/dev/null | head -n 1; }

# Client area of the window on screen: "x y width height".
geometry()
{
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                             /^ *Width/ {w=$NF} /^ *Height/ {h=$NF} END {print x, y, w, h}'
}

app_pid=""
start_app()
{
    "$app" >"$work/$1.log" 2>&1 &
    app_pid=$!
    pids+=("$app_pid")
    local deadline=$((SECONDS + 30))
    while [ "$SECONDS" -lt "$deadline" ]; do
        win="$(window_id)"
        [ -n "$win" ] && xwininfo -id "$win" | grep -q "IsViewable" && { sleep 2; return 0; }
        kill -0 "$app_pid" 2>/dev/null || fail "$1: the application ended during start-up"
        sleep 0.2
    done
    fail "$1: no window after 30 s"
}

wait_for_exit()
{
    local deadline=$((SECONDS + 20))
    while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$app_pid" 2>/dev/null; do sleep 0.1; done
    kill -0 "$app_pid" 2>/dev/null && fail "$1: still running 20 s after its close button was clicked"
    wait "$app_pid"
    local rc=$?
    [ "$rc" -eq 0 ] || fail "$1: exit status $rc"
}

click() { xdotool mousemove "$1" "$2" sleep 0.3 click 1; }

# Waits up to 10 s for the window to take the size; true when it did.
wait_for_size()
{
    local deadline=$((SECONDS + 10)) w h
    while [ "$SECONDS" -lt "$deadline" ]; do
        read -r _ _ w h < <(geometry "$win")
        [ "$w" -eq "$1" ] && [ "$h" -eq "$2" ] && return 0
        sleep 0.2
    done
    return 1
}

# --- The own title bar
start_app own
win="$(window_id)"
read -r wx wy ww wh < <(geometry "$win")
echo "window at $wx,$wy size ${ww}x$wh"

# Waits up to 15 s for a screen pixel to take one of the given colours (a loaded machine may be slow to draw
# the first frames); true when it did. The last colour seen is left in $colour.
wait_for_pixel()
{
    local x="$1" y="$2" deadline=$((SECONDS + 15)) want
    shift 2
    while :; do
        colour="$(pixel "$x" "$y")"
        for want in "$@"; do
            [ "${colour^^}" = "${want^^}" ] && return 0
        done
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.3
    done
}

xdotool mousemove 0 899
for x in 15 36 57; do
    wait_for_pixel $((wx + x)) $((wy + 19)) 424242 || fail "no round button at x $x of the window (pixel $colour)"
done
wait_for_pixel $((wx + 80)) $((wy + 19)) 333333 || fail "something is drawn right of the buttons ($colour)"

click $((wx + 63)) $((wy + 19))
wait_for_size 1280 900 || fail "maximise did not fill the screen ($(geometry "$win"))"
sleep 0.5
read -r mx my _ _ < <(geometry "$win")
click $((mx + 63)) $((my + 19))
wait_for_size "$ww" "$wh" || fail "a second maximise did not give the size back ($(geometry "$win"))"

sleep 0.5
read -r wx wy _ _ < <(geometry "$win")
click $((wx + 42)) $((wy + 19))
deadline=$((SECONDS + 10))
while [ "$SECONDS" -lt "$deadline" ] && xwininfo -id "$win" | grep -q "IsViewable"; do sleep 0.2; done
xwininfo -id "$win" | grep -q "IsViewable" && fail "minimise left the window on screen"
xdotool windowmap "$win" windowactivate --sync "$win" 2>/dev/null
sleep 1

read -r wx wy _ _ < <(geometry "$win")
click $((wx + 21)) $((wy + 19))
wait_for_exit own
echo "own title bar: buttons drawn, maximise, minimise and close work"

# --- The window manager's title bar
[ -f "$global_settings" ] || fail "the global settings file was not written"
python3 - "$global_settings" <<'PY' || fail "cannot set native_window"
import sys, xml.etree.ElementTree as ET
tree = ET.parse(sys.argv[1])
tree.getroot().set("native_window", "1")
tree.write(sys.argv[1], encoding="UTF-8", xml_declaration=True)
PY

start_app native
win="$(window_id)"
read -r wx wy _ _ < <(geometry "$win")
xprop -id "$win" _NET_FRAME_EXTENTS | grep -q "= [0-9]*, [0-9]*, [1-9]" || fail "the window manager did not frame the window"
xdotool mousemove 0 899
wait_for_pixel $((wx + 15)) $((wy + 19)) 333333 || fail "own buttons drawn under the native title bar ($colour)"
"$tools/fm_x11_tool" close "$title" || fail "no window to close"
wait_for_exit native
echo "native title bar: framed by the window manager, no own buttons"

echo "PASSED"
