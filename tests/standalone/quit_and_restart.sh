#!/usr/bin/env bash
# The stand-alone application quit and started again at once, as a person does, on a JACK server with the dummy
# driver and with every core of the machine kept busy, in a display and a configuration folder of its own:
#  1. its window's close button (a window manager's WM_DELETE_WINDOW), then, as soon as the window has gone, a
#     new start: the first process ends with status 0, its state written, and leaves the server to the new start,
#     which does not end but comes up with its window and its JACK ports and passes a signal;
#  2. the same with SIGINT (a terminal's Ctrl+C) in place of the close button.
# Each quit must be over (the process gone) well within a limit that even a loaded machine keeps; the figures
# are printed (bench/quit_time.sh measures them).
# Exits 77 (skipped) where jackd, Xvfb or the helper tools are missing.
set -uo pipefail

app="$1"
tools="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_session.sh"

e2e_require_tools jackd jack_lsp Xvfb
e2e_require_helpers fm_jack_probe fm_x11_tool
e2e_make_work
fail_dump="$settings"
fail_log_lines=30
e2e_start_display 1280x900
e2e_start_jack fmquit
e2e_write_jack_setup

# A quit is over long before this on any machine; a loaded one took about 2 s before the process ended at once.
limit_ms=8000

# One busy loop per core, for the whole test (they end with the work folder's clean-up).
for _ in $(seq "$(nproc)"); do
    (while :; do :; done) &
    pids+=($!)
done

ports_and_window() { jack_lsp 2>/dev/null | grep -q "^FuzzMarlin:out_1$" && window_counted; }
ms_now() { date +%s%3N; }
# A process that has ended but is not yet reaped (a zombie) is gone too.
process_gone() { [ ! -e "/proc/$1" ] || [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)" = Z ]; }

# Quits the running application by HOW (close or INT), starts the next one named NEXT as soon as the window has
# gone, and checks both.
quit_and_restart() # name how next
{
    local first_pid="$app_pid" start window_gone ended rc

    start=$(ms_now)
    if [ "$2" = close ]; then
        "$tools/fm_x11_tool" close "$title" || fail "$1: no window to close"
    else
        kill -s "$2" "$first_pid" || fail "$1: could not send $2"
    fi
    while [ "$("$tools/fm_x11_tool" count "$title")" -gt 0 ]; do
        [ $(($(ms_now) - start)) -lt 30000 ] || fail "$1: the window is still there 30 s after the quit"
        sleep 0.01
    done
    window_gone=$(ms_now)

    # When the first process ends is noted on the side, while the new start comes up.
    (
        while ! process_gone "$first_pid"; do sleep 0.01; done
        ms_now >"$work/ended"
    ) &
    local watcher=$!

    # The new start, while the first may still be ending.
    launch_app "$3" ports_and_window "the start after the quit did not come up"
    local next_pid="$app_pid"

    wait "$watcher"
    ended="$(cat "$work/ended")"
    wait "$first_pid"
    rc=$?
    [ "$rc" -eq 0 ] || fail "$1: exit status $rc after the quit"
    echo "$1: window gone $((window_gone - start)) ms after the quit, process gone $((ended - start)) ms after it" \
        "(measured while the next start was coming up)"
    [ $((ended - start)) -lt "$limit_ms" ] || fail "$1: the process ended $((ended - start)) ms after the quit"

    kill -0 "$next_pid" 2>/dev/null || fail "$1: the new start ended instead of coming up"
    [ "$("$tools/fm_x11_tool" count "$title")" -eq 1 ] || fail "$1: not exactly one window after the restart"
    [ "$(jack_lsp 2>/dev/null | grep -c "^FuzzMarlin.*:out_1$")" -eq 1 ] ||
        fail "$1: not exactly one client of the application on the server: $(jack_lsp | grep FuzzMarlin)"
    read_setting audioSetup | grep -q '^<DEVICESETUP.*deviceType="JACK"' || fail "$1: audioSetup not written"
}

launch_app first ports_and_window "no JACK ports or no window"
[ -z "$(read_setting filterState)" ] || fail "the state was there before the first quit"
quit_and_restart "close button" close second
[ -n "$(read_setting filterState)" ] || fail "filterState not written by the first quit"
"$tools/fm_jack_probe" FuzzMarlin 1 >/dev/null || fail "the restarted application passes no signal"

quit_and_restart SIGINT INT third

kill -s INT "$app_pid"
wait_for_exit third SIGINT

echo "PASSED"
