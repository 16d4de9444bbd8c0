#!/usr/bin/env bash
# Starts the stand-alone application on a virtual display and saves a picture of the whole screen.
#   tools/screenshot.sh [picture.png]      (default: build/screenshot.png)
# The application runs with a fresh configuration folder, so the picture shows the default look and
# the user's own settings are not touched. FM_SCREENSHOT_DELAY sets the seconds to wait (default 5).
#
# FM_SCREENSHOT_SINE=1 plays a 220 Hz sine through the application first: a JACK server of its own on the
# dummy driver, the application set to JACK, and the test probe feeding its inputs, so the spectrum and the
# oscilloscope show live signal. Needs jackd (scripts/install-deps.sh) and the probe tool of the tests.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${FM_BUILD_DIR:-$root/build}"
out="$(realpath -m "${1:-$build_dir/screenshot.png}")"
app="$build_dir/FuzzMarlin_artefacts/Standalone/FuzzMarlin"
probe="$build_dir/tests/tools/fm_jack_probe"
sine="${FM_SCREENSHOT_SINE:-0}"

[ -x "$app" ] || "$root/scripts/build.sh" --target FuzzMarlin
if [ "$sine" = 1 ]; then
    [ -x "$probe" ] || "$root/scripts/build.sh" --target fm_jack_probe
    command -v jackd >/dev/null 2>&1 || { echo "screenshot: jackd is not installed" >&2; exit 1; }
fi

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config/Kestrum" "$(dirname "$out")"

if [ "$sine" = 1 ]; then
    cat >"$home/.config/Kestrum/Kestrum-FuzzMarlin.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup" val="&lt;DEVICESETUP deviceType=&quot;JACK&quot; audioOutputDeviceName=&quot;system&quot; audioInputDeviceName=&quot;system&quot;/&gt;"/>
</PROPERTIES>
XML
fi

HOME="$home" XDG_CONFIG_HOME="$home/.config" FM_APP="$app" FM_OUT="$out" FM_PROBE="$probe" FM_SINE="$sine" \
    FM_DELAY="${FM_SCREENSHOT_DELAY:-5}" JACK_DEFAULT_SERVER="fmshot$$" JACK_NO_AUDIO_RESERVATION=1 \
    xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
        jack_pid="" probe_pid=""
        if [ "$FM_SINE" = 1 ]; then
            jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 -C 2 -P 2 >/dev/null 2>&1 &
            jack_pid=$!
            # a client can be refused while another JACK server starts beside this one: ask again while it lives
            for try in 1 2 3 4 5 6 7 8 9 10; do
                jack_wait -w -t 15 >/dev/null 2>&1 && break
                kill -0 "$jack_pid" 2>/dev/null && [ "$try" -lt 10 ] || { echo "screenshot: the JACK server did not start" >&2; exit 1; }
                sleep 1
            done
        fi
        "$FM_APP" >/dev/null 2>&1 &
        pid=$!
        if [ "$FM_SINE" = 1 ]; then
            for _ in $(seq 150); do jack_lsp 2>/dev/null | grep -q "^FuzzMarlin:in_1$" && break; sleep 0.2; done
            "$FM_PROBE" FuzzMarlin $((FM_DELAY + 10)) >/dev/null 2>&1 &
            probe_pid=$!
        fi
        sleep "$FM_DELAY"
        import -window root "$FM_OUT"
        kill -INT "$pid" 2>/dev/null || true   # the application quits cleanly on an interrupt
        wait "$pid" || true
        if [ -n "$probe_pid" ]; then kill "$probe_pid" 2>/dev/null || true; wait "$probe_pid" 2>/dev/null || true; fi
        if [ -n "$jack_pid" ]; then kill "$jack_pid" 2>/dev/null || true; wait "$jack_pid" 2>/dev/null || true; fi'

echo "$out"
