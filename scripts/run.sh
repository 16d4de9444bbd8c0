#!/usr/bin/env bash
# Installs what is needed, builds the stand-alone application and starts it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${FM_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

app="$build_dir/FuzzMarlin_artefacts/Standalone/FuzzMarlin"
if [ ! -x "$app" ]; then
    echo "run: the build did not produce $app" >&2
    exit 1
fi
exec "$app" "$@"
