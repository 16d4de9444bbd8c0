#!/usr/bin/env bash
# How long the stand-alone application takes to quit: from the quit request to its window's going and to the
# process's end, with a JACK device open (a JACK server of its own on the dummy driver), on a virtual display with
# software OpenGL (Xvfb with Mesa's llvmpipe) and a window manager (openbox). Each run quits once by the window's
# close button (WM_DELETE_WINDOW, as the window manager's × sends it) and once by SIGINT.
#
#   bench/quit_time.sh [options] [LABEL=]APP...
#     --runs N        rounds (default 5); each round measures every application in turn, so the figures of
#                     several builds are taken side by side under the same load of the machine
#     --busy N        keep N busy loops running (default 0; `--busy $(nproc)` keeps every core busy)
#     --settle S      wait after the start before quitting (default 3)
#     --first-start   every start with an empty cache folder, as on a first start: the OpenGL driver still has
#                     the shaders it compiled to write to its disk cache when the application quits
#     --tools DIR     our helper tools (fm_x11_tool; default build/tests/tools)
# Without APP it measures build/FuzzMarlin_artefacts/Standalone/FuzzMarlin. Prints one line per quit and, per
# application and way of quitting, the median and the largest of each figure. Needs Xvfb, openbox, jackd, jack_wait,
# jack_lsp (scripts/install-deps.sh).
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs=5 busy=0 settle=3 first_start=0 tools_dir="$root/build/tests/tools"
apps=()
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        --busy) busy="$2"; shift 2 ;;
        --settle) settle="$2"; shift 2 ;;
        --first-start) first_start=1; shift ;;
        --tools) tools_dir="$2"; shift 2 ;;
        -h | --help) sed -n '2,18p' "$0"; exit 0 ;;
        *) apps+=("$1"); shift ;;
    esac
done
[ ${#apps[@]} -gt 0 ] || apps=("current=$root/build/FuzzMarlin_artefacts/Standalone/FuzzMarlin")

for tool in Xvfb openbox jackd jack_wait jack_lsp; do
    command -v "$tool" >/dev/null 2>&1 || { echo "quit_time: $tool is not installed" >&2; exit 1; }
done
[ -x "$tools_dir/fm_x11_tool" ] || { echo "quit_time: $tools_dir/fm_x11_tool is missing (build the tests)" >&2; exit 1; }

app="" tools="$tools_dir"
source "$root/tests/support/e2e_session.sh"
e2e_make_work
e2e_start_display 1280x900
e2e_start_window_manager
e2e_start_jack fmquitbench
results="$work/results"

for _ in $(seq "$busy"); do
    (while :; do :; done) &
    pids+=($!)
done

ms_now() { date +%s%3N; }
process_gone() { [ ! -e "/proc/$1" ] || [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)" = Z ]; }
ports_and_window() { jack_lsp 2>/dev/null | grep -q "^FuzzMarlin:out_1$" && window_counted; }

measure() # label app way
{
    local label="$1" way="$3" start window_gone="" now
    app="$2"
    e2e_write_jack_setup
    if [ "$first_start" = 1 ]; then
        export XDG_CACHE_HOME="$work/cache-$label-$way-$(ms_now)"
    fi
    launch_app "$label-$way" ports_and_window "no JACK ports or no window"
    sleep "$settle"

    start=$(ms_now)
    if [ "$way" = close ]; then "$tools/fm_x11_tool" close "$title" >/dev/null; else kill -s INT "$app_pid"; fi
    while ! process_gone "$app_pid"; do
        if [ -z "$window_gone" ] && [ "$("$tools/fm_x11_tool" count "$title" 2>/dev/null || echo 1)" -eq 0 ]; then
            window_gone=$(ms_now)
        fi
        sleep 0.005
    done
    now=$(ms_now)
    wait "$app_pid"
    [ -n "$window_gone" ] || window_gone=$now
    echo "$label $way window $((window_gone - start)) process $((now - start)) after_window $((now - window_gone))" |
        tee -a "$results"
}

for round in $(seq "$runs"); do
    for entry in "${apps[@]}"; do
        label="${entry%%=*}"
        path="${entry#*=}"
        [ "$label" = "$entry" ] && label="$(basename "$(dirname "$path")")"
        measure "$label" "$path" close
        measure "$label" "$path" INT
    done
done

echo "--- median / largest, in ms after the quit request (busy loops: $busy, first starts: $first_start)"
python3 - "$results" <<'PY'
import sys, statistics, collections
rows = collections.defaultdict(lambda: collections.defaultdict(list))
for line in open(sys.argv[1]):
    f = line.split()
    for i in range(2, len(f), 2):
        rows[(f[0], f[1])][f[i]].append(int(f[i + 1]))
for (label, way), figures in rows.items():
    print(f"{label:>10} {way:>5}: " + ", ".join(
        f"{name} {statistics.median(v):.0f} / {max(v)}" for name, v in figures.items()))
PY
