#!/usr/bin/env bash
# Installs what is needed, builds the stand-alone application and starts it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${FM_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

app="$(find "$build_dir" -type f -name 'FuzzMarlin' -perm -u+x -path '*Standalone*' 2>/dev/null | head -n 1)"
if [ -z "$app" ]; then
    echo "The FuzzMarlin application is not built yet in this version: the libraries and tests are."
    exit 0
fi
exec "$app" "$@"
