#!/usr/bin/env bash
# Runs one test on a display of the pool that scripts/test-displays.sh started, holding the display's lock for as
# long as the test (and whatever it starts) runs. Without a pool the test runs on the display it was given.
dir="${FM_TEST_DISPLAY_DIR:-}"
if [[ -n "$dir" && -d "$dir" ]]; then
    for ((tries = 0; tries < 600; ++tries)); do
        for lock in "$dir"/[0-9]*; do
            [[ -e "$lock" ]] || continue
            exec {fd}>>"$lock"
            if flock -n "$fd"; then
                export DISPLAY=":${lock##*/}"
                exec "$@"
            fi
            exec {fd}>&-
        done
        sleep 0.1
    done
    echo "on_own_display: no free display after a minute; running on $DISPLAY" >&2
fi
exec "$@"
