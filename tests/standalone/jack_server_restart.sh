#!/usr/bin/env bash
# The stand-alone application playing on a JACK server with the dummy driver when the server stops and starts again,
# in a display, a window manager and a configuration folder of its own:
#  1. while a signal plays through it at 192 kHz, the server stops: the oscilloscope, the spectrum and the level
#     meters fall to the picture they show in silence, not the last sound;
#  2. the audio page tells what happened in place of the rate and size (it no longer names the output device as
#     the fault), and shows the chosen devices without running one;
#  3. the server comes back at 48 kHz with another buffer size, and the output device is chosen again in the page:
#     the application is on the server again with its inputs and its outputs, passes a signal, the oscilloscope
#     draws it over its whole width at the new rate, and the set-up it writes when it quits holds the size the
#     server runs.
# With FM_E2E_SCREENSHOTS set, the page with the server gone and after the device was chosen again are kept.
# Exits 77 (skipped) where jackd, Xvfb, openbox or the helper tools are missing.
set -uo pipefail

app="$1"
tools="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_session.sh"

e2e_require_tools jackd jack_lsp Xvfb openbox xdotool xwininfo import convert compare
e2e_require_helpers fm_jack_probe fm_x11_tool
e2e_make_work
e2e_keep_screenshots jack_server_restart_failed
fail_dump="$settings"
fail_log_lines=30
e2e_start_display 1600x1000
e2e_start_window_manager
e2e_start_jack fmrestart 192000 2048
e2e_write_jack_setup

# Places in the window (client area, the editor at its first size): "width height x y".
scope_right_quarter() { echo "66 100 $((wx + 362)) $((wy + 120))"; }
# The scope in silence is a flat line across its middle: above and below it nothing is drawn.
displays=(scope_top scope_bottom spectrum input_meter output_meter)
declare -A display_area
place_displays()
{
    display_area=([scope_top]="270 40 $((wx + 158)) $((wy + 120))" [scope_bottom]="270 40 $((wx + 158)) $((wy + 182))"
        [spectrum]="1080 150 $((wx + 30)) $((wy + 290))"
        [input_meter]="100 20 $((wx + 180)) $((wy + 572))" [output_meter]="100 20 $((wx + 1025)) $((wy + 572))")
}

# Keeps an area of the screen as drawn now as NAME.png in the work folder.
keep_area() # name width height x y
{
    screenshot
    convert "$work/screen.png" -crop "$2x$3+$4+$5" +repage "$work/$1.png"
}

# How many pixels of an area differ from a picture kept before (beyond the rounding of the drawing).
changed_pixels() # name width height x y
{
    screenshot
    convert "$work/screen.png" -crop "$2x$3+$4+$5" +repage "$work/now.png"
    compare -metric AE -fuzz 8% "$work/$1.png" "$work/now.png" null: 2>&1 | awk '{ printf "%d", $1 }'
}

# The displays that do not show what they showed in silence (a frozen wave or spectrum differs in thousands of
# pixels, the drawing's rounding in a few).
loud_displays()
{
    local name
    for name in "${displays[@]}"; do
        # shellcheck disable=SC2086
        [ "$(changed_pixels "silent_$name" ${display_area[$name]})" -le 20 ] || echo -n " $name"
    done
}

wait_for() # condition what
{
    local deadline=$((SECONDS + 30))
    until "$1"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "$2 after 30 s"
        sleep 0.3
    done
}

on_server_whole()
{
    local ports
    ports="$(jack_lsp 2>/dev/null)"
    for port in in_1 in_2 out_1 out_2; do grep -q "^FuzzMarlin:$port$" <<<"$ports" || return 1; done
}

start_app first
on_server_whole || fail "the application is not on the server with two inputs and two outputs"
rest_pointer
sleep 1
place_displays
for name in "${displays[@]}"; do
    # shellcheck disable=SC2086
    keep_area "silent_$name" ${display_area[$name]}
done
# shellcheck disable=SC2046
keep_area silent_right $(scope_right_quarter)

# --- 1. The server stops while a signal plays.
"$tools/fm_jack_probe" FuzzMarlin 120 >"$work/probe.log" 2>&1 &
pids+=($!)
# shellcheck disable=SC2086
playing() { [ "$(changed_pixels silent_scope_top ${display_area[scope_top]})" -gt 20 ]; }
wait_for playing "the oscilloscope shows no signal"
shoot jack_server_playing

kill -s TERM "$jack_pid"
wait "$jack_pid" 2>/dev/null
deadline=$((SECONDS + 30))
until [ -z "$(loud_displays)" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "not as in silence 30 s after the server went:$(loud_displays)"
    sleep 0.3
done
shoot jack_server_gone_displays

# --- 2. The audio page says what happened: the main menu's first item opens the settings at the audio page, where
# the notice stands in place of the rate and size and the device rows follow it.
click $((wx + 98)) $((wy + 16))
sleep 1
click $((wx + 100)) $((wy + 83))
rest_pointer
wait_for_pixel $((wx + 406)) $((wy + 266)) 3F3F3F || fail "no audio page with the notice (colour $colour)"
shoot audio_page_server_gone

# --- 3. The server comes back with another buffer size; the output device is chosen again in its list.
e2e_start_jack fmrestart 48000 1024

# Opening the list asks the server for its devices, which a busy machine may answer slowly: the list is given 30 s,
# since a second click on a list that opened late would close it. A click lost all the same is given once more,
# after the pointer moved a little, as a hand does.
for attempt in 1 2; do
    click $((wx + 682)) $((wy + 267))
    pixel_wait_s=30 wait_for_pixel $((wx + 602)) $((wy + 306)) 4C4C4C && break
    [ "$attempt" = 2 ] && fail "the output device list did not open (colour $colour)"
    xdotool mousemove_relative 6 3
    sleep 0.5
done
click $((wx + 624)) $((wy + 306))
rest_pointer
wait_for on_server_whole "the application is not back on the server with two inputs and two outputs"
# The page shows the device's rows again, the rate and size where the notice was.
wait_for_pixel $((wx + 406)) $((wy + 266)) 414141 || fail "the audio page did not show the device again (colour $colour)"
shoot audio_page_server_back

probe="$("$tools/fm_jack_probe" FuzzMarlin 1)" || fail "no signal through the application after the restart ($probe)"
echo "after the restart: $probe"
grep -q "inputs=2 outputs=2" <<<"$probe" || fail "not all inputs and outputs after the restart: $probe"

# The wave reaches the scope's right edge: a window kept from the higher rate drew it into the left quarter only.
"$tools/fm_jack_probe" FuzzMarlin 120 >"$work/probe-again.log" 2>&1 &
probe_pid=$!
pids+=("$probe_pid")
click $((wx + 902)) $((wy + 64)) # the settings' close button: the scope is uncovered
rest_pointer
# shellcheck disable=SC2046
wave_at_right() { [ "$(changed_pixels silent_right $(scope_right_quarter))" -gt 20 ]; }
wait_for wave_at_right "the oscilloscope draws nothing in its right quarter after the rate went from 192 to 48 kHz"
shoot scope_after_rate_change
kill "$probe_pid"

"$tools/fm_x11_tool" close "$title" || fail "no window to close"
wait_for_exit first "its window was closed"
read_setting audioSetup | grep -q 'audioDeviceRate="48000' ||
    fail "the set-up written does not hold the server's new rate: $(read_setting audioSetup)"

echo "PASSED"
