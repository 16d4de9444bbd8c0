#!/usr/bin/env bash
# The stand-alone application on a JACK server with the dummy driver, in a display and a configuration
# folder of its own:
#  1. a saved "audioSetup" names the JACK device at a rate the server does not run (reported on the error
#     stream, the server's rate is used); the application opens it and a test signal played into its
#     inputs comes back from its outputs (the blocks reach the processor);
#  2. a second launch ends at once and opens no second window;
#  3. closing the window (as a window manager's close button does) quits it cleanly, and "audioSetup" and
#     "filterState" are written;
#  4. a second start reopens the saved JACK device and restores the processor's state (with its output
#     level changed in the file between the runs, so a default state cannot pass for a restored one).
# Exits 77 (skipped) where jackd, Xvfb or the helper tools are missing.
set -uo pipefail

app="$1"
tools="$2"
state_tool="$(dirname "${BASH_SOURCE[0]}")/tools/filter_state.py"
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_session.sh"

e2e_require_tools jackd jack_lsp Xvfb
e2e_require_helpers fm_jack_probe fm_x11_tool
e2e_make_work
fail_dump="$settings"
fail_log_lines=30
e2e_start_display 1280x900
e2e_start_jack fmtest
e2e_write_jack_setup ' audioDeviceRate=&quot;44100.0&quot;'

# Ready once its ports are on the server and its window exists.
ports_and_window() { jack_lsp 2>/dev/null | grep -q "^FuzzMarlin:out_1$" && window_counted; }
start_run() { launch_app "$1" ports_and_window "no JACK ports or no window"; }

close_app()
{
    "$tools/fm_x11_tool" close "$title" || fail "$1: no window to close"
    wait_for_exit "$1" "its window was closed"
}

# --- First run
start_run first
grep -q "refused" "$work/first.log" && fail "the saved JACK set-up was refused"
grep -q "44100 Hz is not offered" "$work/first.log" || fail "the substituted sample rate was not reported"
probe="$("$tools/fm_jack_probe" FuzzMarlin 2)" || fail "no signal came back through the application ($probe)"
echo "first run: $probe"

timeout 20 "$app" >"$work/second-launch.log" 2>&1
rc=$?
[ "$rc" -eq 0 ] || fail "the second launch ended with status $rc"
[ "$("$tools/fm_x11_tool" count "$title")" -eq 1 ] || fail "a second window opened"
kill -0 "$app_pid" 2>/dev/null || fail "the running instance ended when a second one was launched"

close_app first
audio_setup="$(read_setting audioSetup)"
filter_state="$(read_setting filterState)"
echo "$audio_setup" | grep -q '^<DEVICESETUP.*deviceType="JACK"' || fail "audioSetup not written: '$audio_setup'"
echo "$audio_setup" | grep -q 'audioDeviceRate="48000' || fail "audioSetup does not hold the rate in use"
[ -n "$filter_state" ] || fail "filterState not written"
python3 "$state_tool" "$settings" set out_level 0.5 || fail "filterState does not hold the processor's parameters"

# --- Second run: the device and the state come back
start_run second
grep -q "refused\|not offered" "$work/second.log" && fail "the stored JACK set-up was not taken as it is"
probe2="$("$tools/fm_jack_probe" FuzzMarlin 1)" || fail "no signal on the second run ($probe2)"
echo "second run: $probe2"
# The lowered output level is heard, not only stored.
python3 -c "import sys; sys.exit(0 if float('${probe2##*rms=}') < 0.8 * float('${probe##*rms=}') else 1)" \
    || fail "the second run is not quieter with the lowered output level"
close_app second
# Only a set-up restored from the file is written back as one; a default start writes an empty value.
read_setting audioSetup | grep -q '^<DEVICESETUP.*deviceType="JACK"' || fail "the JACK device was not restored"
level="$(python3 "$state_tool" "$settings" get out_level)"
python3 -c "import sys; sys.exit(0 if abs(float('$level') - 0.5) < 0.001 else 1)" \
    || fail "the processor's state was not restored (output level $level after the second run)"

echo "PASSED"
