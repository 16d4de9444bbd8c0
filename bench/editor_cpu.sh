#!/usr/bin/env bash
# What the stand-alone application costs while it shows its editor: the CPU time of the whole process (every
# thread: message loop, OpenGL render thread, analysers, audio) over the wall time, in percent of one core, on a
# virtual display with software OpenGL (Xvfb with Mesa's llvmpipe) and a window manager (openbox):
#   idle_visible    fresh start, no audio device, the window on screen and nothing touched
#   idle_minimised  the same window minimised
#   live_sine       a 220 Hz sine played into the application through a JACK server of its own on the dummy
#                   driver (as tools/screenshot.sh FM_SCREENSHOT_SINE=1 does), the window on screen
#
#   bench/editor_cpu.sh [options] [LABEL=]APP...
#     --runs N        rounds (default 3); each round measures every application in turn, so the figures of
#                     several builds are taken side by side under the same load of the machine
#     --seconds S     length of one measurement (default 10)
#     --settle S      wait after the start (and after minimising) before measuring (default 5)
#     --tools DIR     our helper tools (fm_x11_tool, fm_jack_probe; default build/tests/tools)
#     --shots DIR     keep a screenshot of each application idle and with the sine (LABEL_idle.png, LABEL_sine.png)
# Without APP it measures build/FuzzMarlin_artefacts/Standalone/FuzzMarlin. Prints one line per measurement and
# the median of each figure per application. Needs Xvfb, openbox, xdotool, xwininfo, jackd (scripts/install-deps.sh).
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs=3 seconds=10 settle=5 shot_dir="" tools_dir="$root/build/tests/tools"
apps=()
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        --seconds) seconds="$2"; shift 2 ;;
        --settle) settle="$2"; shift 2 ;;
        --tools) tools_dir="$2"; shift 2 ;;
        --shots) shot_dir="$(realpath -m "$2")"; mkdir -p "$shot_dir"; shift 2 ;;
        -h | --help) sed -n '2,19p' "$0"; exit 0 ;;
        *) apps+=("$1"); shift ;;
    esac
done
[ ${#apps[@]} -gt 0 ] || apps=("current=$root/build/FuzzMarlin_artefacts/Standalone/FuzzMarlin")

for tool in Xvfb openbox xdotool xwininfo jackd jack_wait jack_lsp; do
    command -v "$tool" >/dev/null 2>&1 || { echo "editor_cpu: $tool is not installed" >&2; exit 1; }
done
for helper in fm_x11_tool fm_jack_probe; do
    [ -x "$tools_dir/$helper" ] || { echo "editor_cpu: $tools_dir/$helper is missing (build the tests)" >&2; exit 1; }
done

export LIBGL_ALWAYS_SOFTWARE=1
ticks_per_second="$(getconf CLK_TCK)"
results="$(mktemp)"
trap 'rm -f "$results"' EXIT

# CPU seconds the process has used so far, all its threads together.
cpu_of() { awk -v t="$ticks_per_second" '{ print ($14 + $15) / t }' "/proc/$1/stat" 2>/dev/null; }

# Measures the application (app_pid) for $seconds and prints its CPU in percent of one core.
measure()
{
    local c0 c1 t0 t1
    c0="$(cpu_of "$app_pid")" t0="$(date +%s.%N)"
    sleep "$seconds"
    c1="$(cpu_of "$app_pid")" t1="$(date +%s.%N)"
    [ -n "$c0" ] && [ -n "$c1" ] || fail "the application ended while it was measured"
    awk -v a="$c0" -v b="$c1" -v s="$t0" -v e="$t1" 'BEGIN { printf "%.1f", 100 * (b - a) / (e - s) }'
}

# One application's three figures, each on a display, window manager and configuration of its own.
measure_app() # label app round
{
    local label="$1" round="$3"
    (
        app="$2" tools="$tools_dir"
        source "$root/tests/support/e2e_session.sh"
        e2e_make_work
        e2e_start_display 1280x900
        e2e_start_window_manager
        sleep 1
        start_app idle
        xdotool mousemove 1279 899
        sleep "$settle"
        echo "$label idle_visible $(measure)" | tee -a "$results"
        [ -n "$shot_dir" ] && [ "$round" = 1 ] && import -window root "$shot_dir/${label}_idle.png"
        xdotool windowminimize "$win"
        deadline=$((SECONDS + 15))
        while [ "$SECONDS" -lt "$deadline" ] && xwininfo -id "$win" | grep -q "IsViewable"; do sleep 0.2; done
        xwininfo -id "$win" | grep -q "IsViewable" && fail "$label: the window did not minimise"
        sleep "$settle"
        echo "$label idle_minimised $(measure)" | tee -a "$results"
        kill -INT "$app_pid"
        wait_for_exit idle "an interrupt"
    ) || echo "editor_cpu: $label idle round $round failed" >&2
    (
        app="$2" tools="$tools_dir"
        source "$root/tests/support/e2e_session.sh"
        e2e_make_work
        e2e_start_display 1280x900
        e2e_start_window_manager
        e2e_start_jack fmcpu
        e2e_write_jack_setup
        sleep 1
        start_app sine
        for _ in $(seq 150); do jack_lsp 2>/dev/null | grep -q "^FuzzMarlin:in_1$" && break; sleep 0.2; done
        "$tools/fm_jack_probe" FuzzMarlin $((settle + seconds + 2)) >"$work/probe.log" 2>&1 &
        probe_pid=$!
        pids+=("$probe_pid")
        xdotool mousemove 1279 899
        sleep "$settle"
        echo "$label live_sine $(measure)" | tee -a "$results"
        [ -n "$shot_dir" ] && [ "$round" = 1 ] && import -window root "$shot_dir/${label}_sine.png"
        wait "$probe_pid" || fail "$label: the sine did not come back through the application ($(cat "$work/probe.log"))"
        kill -INT "$app_pid"
        wait_for_exit sine "an interrupt"
    ) || echo "editor_cpu: $label sine round $round failed" >&2
}

for ((round = 1; round <= runs; ++round)); do
    for entry in "${apps[@]}"; do
        if [[ "$entry" == *=* ]]; then label="${entry%%=*}" path="${entry#*=}"; else label="$(basename "$entry")" path="$entry"; fi
        [ -x "$path" ] || { echo "editor_cpu: $path is not an executable" >&2; exit 1; }
        measure_app "$label" "$(realpath "$path")" "$round"
    done
done

echo
echo "median CPU in % of one core over $runs round(s) of $seconds s:"
printf "%-12s %14s %16s %12s\n" application idle_visible idle_minimised live_sine
for entry in "${apps[@]}"; do
    if [[ "$entry" == *=* ]]; then label="${entry%%=*}"; else label="$(basename "$entry")"; fi
    line="$(printf "%-12s" "$label")"
    for figure in idle_visible idle_minimised live_sine; do
        value="$(awk -v l="$label" -v f="$figure" '$1 == l && $2 == f { print $3 }' "$results" | sort -g |
            awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2];
                                      else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }')"
        line+="$(printf " %14s" "$value")"
    done
    echo "$line"
done
