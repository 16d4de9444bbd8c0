#!/usr/bin/env bash
# Starts the stand-alone application on a virtual display and saves a picture of the whole screen.
#   tools/screenshot.sh [picture.png]      (default: build/screenshot.png)
# The application runs with a fresh configuration folder, so the picture shows the default look and
# the user's own settings are not touched. FM_SCREENSHOT_DELAY sets the seconds to wait (default 5).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${FM_BUILD_DIR:-$root/build}"
out="$(realpath -m "${1:-$build_dir/screenshot.png}")"
app="$build_dir/FuzzMarlin_artefacts/Standalone/FuzzMarlin"

[ -x "$app" ] || "$root/scripts/build.sh" --target FuzzMarlin

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config" "$(dirname "$out")"

HOME="$home" XDG_CONFIG_HOME="$home/.config" FM_APP="$app" FM_OUT="$out" \
    FM_DELAY="${FM_SCREENSHOT_DELAY:-5}" \
    xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
        "$FM_APP" >/dev/null 2>&1 &
        pid=$!
        sleep "$FM_DELAY"
        import -window root "$FM_OUT"
        kill -INT "$pid" 2>/dev/null || true   # the application quits cleanly on an interrupt
        wait "$pid" || true'

echo "$out"
