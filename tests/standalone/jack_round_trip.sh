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
title="Kestrum-FuzzMarlin"

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; cat "$settings" 2>/dev/null; for f in "$work"/*.log; do echo "--- $f"; tail -n 30 "$f"; done; exit 1; }

command -v jackd >/dev/null 2>&1 || skip "jackd is not installed (scripts/install-deps.sh installs jackd2)"
command -v jack_lsp >/dev/null 2>&1 || skip "the JACK tools are not installed"
command -v Xvfb >/dev/null 2>&1 || skip "Xvfb is not installed"
[ -x "$tools/fm_jack_probe" ] && [ -x "$tools/fm_x11_tool" ] || skip "the helper tools were not built"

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
settings="$XDG_CONFIG_HOME/Kestrum/$title.settings"

# A display of our own that keeps its atoms between clients (see fm_x11_tool intern).
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x900x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"
"$tools/fm_x11_tool" intern || fail "cannot reach the display"

# A server name of our own, so parallel runs never share a server.
export JACK_DEFAULT_SERVER="fmtest$$"
export JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 -C 2 -P 2 >"$work/jackd.log" 2>&1 &
pids+=($!)
jack_wait -w -t 15 >/dev/null 2>&1 || skip "the JACK server did not start here: $(tail -n 3 "$work/jackd.log")"

cat >"$settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup" val="&lt;DEVICESETUP deviceType=&quot;JACK&quot; audioOutputDeviceName=&quot;system&quot; audioInputDeviceName=&quot;system&quot; audioDeviceRate=&quot;44100.0&quot;/&gt;"/>
</PROPERTIES>
XML

read_setting()
{
    python3 - "$settings" "$1" <<'PY'
import sys, xml.etree.ElementTree as ET
# A value that is itself XML is stored as a child element rather than as text.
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
        jack_lsp 2>/dev/null | grep -q "^FuzzMarlin:out_1$" \
            && [ "$("$tools/fm_x11_tool" count "$title")" -ge 1 ] && return 0
        kill -0 "$app_pid" 2>/dev/null || fail "$1: the application ended during start-up"
        sleep 0.2
    done
    fail "$1: no JACK ports or no window after 30 s"
}

close_app()
{
    "$tools/fm_x11_tool" close "$title" || fail "$1: no window to close"
    local deadline=$((SECONDS + 20))
    while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$app_pid" 2>/dev/null; do
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "$1: still running 20 s after its window was closed"
    wait "$app_pid"
    local rc=$?
    [ "$rc" -eq 0 ] || fail "$1: exit status $rc"
}

# --- First run
start_app first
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
start_app second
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
