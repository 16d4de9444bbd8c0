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
title="Kestrum-FuzzMarlin"

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; cat "$settings" 2>/dev/null; for f in "$work"/*.log; do echo "--- $f"; tail -n 20 "$f"; done; exit 1; }

command -v Xvfb >/dev/null 2>&1 || skip "Xvfb is not installed"
[ -x "$tools/fm_x11_tool" ] || skip "the helper tools were not built"

work="$(mktemp -d)"
pids=()
cleanup()
{
    for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Kestrum"
settings="$XDG_CONFIG_HOME/Kestrum/$title.settings"

Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x900x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"
"$tools/fm_x11_tool" intern || fail "cannot reach the display"

read_setting()
{
    python3 - "$settings" "$1" <<'PY'
import sys, xml.etree.ElementTree as ET
for v in ET.parse(sys.argv[1]).getroot().iter("VALUE"):
    if v.get("name") == sys.argv[2]:
        children = list(v)
        print(ET.tostring(children[0], encoding="unicode").strip() if children else v.get("val", ""))
PY
}

app_pid=""
start_app()
{
    "$app" >"$work/$1.log" 2>&1 &
    app_pid=$!
    pids+=("$app_pid")
    local deadline=$((SECONDS + 30))
    while [ "$SECONDS" -lt "$deadline" ]; do
        [ "$("$tools/fm_x11_tool" count "$title")" -ge 1 ] && return 0
        kill -0 "$app_pid" 2>/dev/null || fail "$1: the application ended during start-up"
        sleep 0.2
    done
    fail "$1: no window after 30 s"
}

signal_app() # run-name signal
{
    kill -s "$2" "$app_pid" || fail "$1: could not send $2"
    local deadline=$((SECONDS + 20))
    while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$app_pid" 2>/dev/null; do
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "$1: still running 20 s after $2"
    wait "$app_pid"
    local rc=$?
    [ "$rc" -eq 0 ] || fail "$1: exit status $rc after $2 (a signal that kills at once gives 128 + its number)"
    [ "$("$tools/fm_x11_tool" count "$title")" -eq 0 ] || fail "$1: a window is left after $2"
}

# --- First run, ended by SIGTERM
start_app first
signal_app first TERM
[ -n "$(read_setting filterState)" ] || fail "SIGTERM: filterState not written"
read_setting audioSetup >/dev/null || fail "SIGTERM: the settings file is not readable"
python3 "$state_tool" "$settings" get out_level >/dev/null || fail "SIGTERM: filterState holds no processor state"

# --- Second run with a changed state, ended by SIGHUP
python3 "$state_tool" "$settings" set out_level 0.25 || fail "cannot change the stored state"
start_app second
signal_app second HUP
level="$(python3 "$state_tool" "$settings" get out_level)"
python3 -c "import sys; sys.exit(0 if abs(float('$level') - 0.25) < 0.001 else 1)" \
    || fail "SIGHUP: the restored change did not come back written (output level $level)"

# --- Third run: the lock was released; SIGINT ends it the same way
start_app third
signal_app third INT

echo "PASSED"
