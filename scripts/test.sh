#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test (under a virtual X display).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${FM_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"
"$root/scripts/check-format.sh"
"$root/scripts/check-layers.sh"
"$root/scripts/build.sh"

jobs="${FM_JOBS:-$(nproc)}"
source "$root/scripts/test-displays.sh"
start_test_displays "$jobs"

cd "$build_dir"
xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --output-on-failure --parallel "$jobs" "$@"
