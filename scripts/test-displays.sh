# Sourced by the scripts that run the tests. Window tests that run at the same time on one X display take the
# focus from each other (and JUCE closes an open menu when its application loses the focus), so each running test
# gets a display of its own: start_test_displays starts one virtual display per parallel test and lists them in
# FM_TEST_DISPLAY_DIR, one lock file per display; tests/support/on_own_display.sh takes a free one per test. The
# displays stop when the calling script exits.

start_test_displays() # count
{
    FM_TEST_DISPLAY_DIR="$(mktemp -d "${TMPDIR:-/tmp}/fm-displays.XXXXXX")"
    export FM_TEST_DISPLAY_DIR
    fm_display_pids=()
    trap stop_test_displays EXIT

    local i number
    for ((i = 0; i < $1; ++i)); do
        mkfifo "$FM_TEST_DISPLAY_DIR/ready"
        Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1920x1080x24 3>"$FM_TEST_DISPLAY_DIR/ready" 2>/dev/null &
        fm_display_pids+=("$!")
        number=""
        read -r number <"$FM_TEST_DISPLAY_DIR/ready" || true
        rm -f "$FM_TEST_DISPLAY_DIR/ready"
        if [[ -z "$number" ]]; then
            echo "test-displays: Xvfb did not start; the tests share the outer display" >&2
            return 0
        fi
        : >"$FM_TEST_DISPLAY_DIR/$number"
    done
}

stop_test_displays()
{
    if ((${#fm_display_pids[@]})); then
        kill "${fm_display_pids[@]}" 2>/dev/null || true
        wait "${fm_display_pids[@]}" 2>/dev/null || true
    fi
    rm -rf "$FM_TEST_DISPLAY_DIR"
}
