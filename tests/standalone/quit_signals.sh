#!/usr/bin/env bash
# The stand-alone application ended by signals, as a person's session ends it, in a display and a configuration
# folder of its own (no audio device is needed):
#  1. SIGTERM (what `kill` and a session's end send) quits it cleanly: exit status 0, "filterState" and
#     "audioSetup" written;
#  2. the processor's state is changed in the file, the application started again: SIGHUP (a closed terminal,
#     a session's end) quits it cleanly too, and the state it writes is the restored, changed one;
#  3. the instance lock went with it each time: a third start runs, and SIGINT ends that one the same way.
# Exits 77 (skipped) where Xvfb or the helper tools are missing.
set -uo pipefail

app="$1"
tools="$2"
state_tool="$(dirname "${BASH_SOURCE[0]}")/tools/filter_state.py"
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_session.sh"

command -v Xvfb >/dev/null 2>&1 || skip "Xvfb is not installed"
e2e_require_helpers fm_x11_tool
e2e_make_work KILL
fail_dump="$settings"
e2e_start_display 1280x900

# Ready once its window exists; nothing here looks at the screen.
start_run() { launch_app "$1" window_counted "no window"; }

signal_app() # run-name signal
{
    kill -s "$2" "$app_pid" || fail "$1: could not send $2"
    wait_for_exit "$1" "$2" " after $2 (a signal that kills at once gives 128 + its number)"
    [ "$("$tools/fm_x11_tool" count "$title")" -eq 0 ] || fail "$1: a window is left after $2"
}

# --- First run, ended by SIGTERM
start_run first
signal_app first TERM
[ -n "$(read_setting filterState)" ] || fail "SIGTERM: filterState not written"
read_setting audioSetup >/dev/null || fail "SIGTERM: the settings file is not readable"
python3 "$state_tool" "$settings" get out_level >/dev/null || fail "SIGTERM: filterState holds no processor state"

# --- Second run with a changed state, ended by SIGHUP
python3 "$state_tool" "$settings" set out_level 0.25 || fail "cannot change the stored state"
start_run second
signal_app second HUP
level="$(python3 "$state_tool" "$settings" get out_level)"
python3 -c "import sys; sys.exit(0 if abs(float('$level') - 0.25) < 0.001 else 1)" \
    || fail "SIGHUP: the restored change did not come back written (output level $level)"

# --- Third run: the lock was released; SIGINT ends it the same way
start_run third
signal_app third INT

echo "PASSED"
