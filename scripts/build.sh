#!/usr/bin/env bash
# Configures and builds FuzzMarlin into ./build (or $FM_BUILD_DIR). Extra arguments go to the build step.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${FM_BUILD_DIR:-$root/build}"
jobs="${FM_JOBS:-$(nproc)}"

# Several checkouts of this tree share ccache's objects (the JUCE modules above all).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR=1
# The precompiled JUCE headers are rebuilt with new times; their content is what counts.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${FM_BUILD_TYPE:-Release}" >/dev/null
cmake --build "$build_dir" --parallel "$jobs" "$@"
