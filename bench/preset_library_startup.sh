#!/usr/bin/env bash
# How long the stand-alone application takes to start with a large user preset library, as a person sees it: a
# fresh start on a virtual display (Xvfb) with a window manager (openbox), the user folder holding N presets (the
# factory "Default" chain under N names in 40 categories), no audio device.
#   window   from the start until the window is on screen
#   name     until the preset bar's name has its final look
#   settled  until the whole preset bar has its final look (a note that presets are loading is gone)
#
#   bench/preset_library_startup.sh [options] [LABEL=]APP...
#     --runs N        rounds (default 3); each round starts every application in turn
#     --presets N     presets in the user folder (default 2000)
#     --tools DIR     our helper tools (fm_x11_tool; default build/tests/tools)
#     --shots DIR     keep a screenshot of each application once settled (LABEL.png)
# Without APP it measures build/FuzzMarlin_artefacts/Standalone/FuzzMarlin. Prints one line per start and the
# median of each figure per application. Needs Xvfb, openbox, xdotool, xwininfo, ImageMagick, python3.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs=3 presets=2000 shot_dir="" tools_dir="$root/build/tests/tools"
apps=()
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        --presets) presets="$2"; shift 2 ;;
        --tools) tools_dir="$2"; shift 2 ;;
        --shots) shot_dir="$(realpath -m "$2")"; mkdir -p "$shot_dir"; shift 2 ;;
        -h | --help) sed -n '2,16p' "$0"; exit 0 ;;
        *) apps+=("$1"); shift ;;
    esac
done
[ ${#apps[@]} -gt 0 ] || apps=("current=$root/build/FuzzMarlin_artefacts/Standalone/FuzzMarlin")

for tool in Xvfb openbox xdotool xwininfo import convert python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "preset_library_startup: $tool is not installed" >&2; exit 1; }
done
[ -x "$tools_dir/fm_x11_tool" ] || { echo "preset_library_startup: $tools_dir/fm_x11_tool is missing" >&2; exit 1; }

results="$(mktemp)"
trap 'rm -f "$results"' EXIT

# The preset bar in the 1144 x 600 window: the combo box between the arrows, its name in the middle.
bar_area() { echo "400 24 $((wx + 372)) $((wy + 4))"; }
name_area() { echo "160 24 $((wx + 492)) $((wy + 4))"; }

start_once() # label app round
{
    local label="$1" round="$3"
    (
        app="$2" tools="$tools_dir"
        source "$root/tests/support/e2e_session.sh"
        e2e_make_work
        e2e_start_display 1600x1000
        e2e_start_window_manager
        python3 "$root/tests/support/make_user_presets.py" "$HOME/Documents/Kestrum/Plugin_Presets/$title" "$presets" \
            "$root/resources/presets/Default.fuzzmarlin_preset" || fail "no presets written"
        sync
        sleep 1

        t0="$(date +%s.%N)"
        "$app" >"$work/app.log" 2>&1 &
        app_pid=$!
        pids+=("$app_pid")
        deadline=$((SECONDS + 60))
        until window_on_screen; do
            [ "$SECONDS" -lt "$deadline" ] || fail "no window after 60 s"
            sleep 0.02
        done
        t_window="$(date +%s.%N)"
        read -r wx wy ww wh < <(geometry "$win")

        # Screenshots until nothing in the bar has changed for 5 s; then the first moment each area looked final.
        times=() bars=() names=()
        last_change=$SECONDS
        while [ $((SECONDS - last_change)) -lt 5 ] && [ "$SECONDS" -lt "$deadline" ]; do
            screenshot
            times+=("$(date +%s.%N)")
            bars+=("$(convert "$work/screen.png" -crop "$(bar_area | awk '{print $1"x"$2"+"$3"+"$4}')" +repage rgb:- | md5sum)")
            names+=("$(convert "$work/screen.png" -crop "$(name_area | awk '{print $1"x"$2"+"$3"+"$4}')" +repage rgb:- | md5sum)")
            n=${#bars[@]}
            [ "$n" -ge 2 ] && [ "${bars[$((n - 1))]}" != "${bars[$((n - 2))]}" ] && last_change=$SECONDS
        done
        first_final() # array name
        {
            local -n values="$1"
            local final="${values[-1]}" i
            for ((i = ${#values[@]} - 1; i > 0; --i)); do [ "${values[$((i - 1))]}" = "$final" ] || break; done
            echo "${times[$i]}"
        }
        t_name="$(first_final names)" t_settled="$(first_final bars)"
        [ -n "$shot_dir" ] && [ "$round" = 1 ] && cp "$work/screen.png" "$shot_dir/$label.png"
        awk -v l="$label" -v a="$t0" -v w="$t_window" -v n="$t_name" -v s="$t_settled" \
            'BEGIN { printf "%s window %.2f name %.2f settled %.2f\n", l, w - a, n - a, s - a }' | tee -a "$results"
    )
}

for ((round = 1; round <= runs; ++round)); do
    for entry in "${apps[@]}"; do
        label="${entry%%=*}" app="${entry#*=}"
        [ "$label" = "$entry" ] && label="$(basename "$app")"
        start_once "$label" "$app" "$round"
    done
done

echo "median of $runs (seconds, $presets presets):"
for entry in "${apps[@]}"; do
    label="${entry%%=*}"
    [ "$label" = "$entry" ] && label="$(basename "${entry#*=}")"
    for figure in window name settled; do
        grep "^$label " "$results" | awk -v f="$figure" '{ for (i = 2; i < NF; i += 2) if ($i == f) print $(i + 1) }' |
            sort -n | awk -v l="$label" -v f="$figure" '{ v[NR] = $1 } END { printf "%s %s %.2f\n", l, f, v[int((NR + 1) / 2)] }'
    done
done
