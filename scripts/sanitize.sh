#!/usr/bin/env bash
# Builds FuzzMarlin twice with sanitizers and runs the tests in each build:
#   build-asan: AddressSanitizer and UndefinedBehaviorSanitizer, every test (the real-time safety test is listed
#               as skipped: it replaces the allocator the sanitizer needs);
#   build-tsan: ThreadSanitizer, the suites where threads meet (effect chain and its state, processor, presets,
#               the VST3 plug-in in a host, the host calls from other threads).
# Any report fails the run; a test that fails without one gets a second attempt (timing under load). Takes
# FM_JOBS (default 3), to run one half only FM_SANITIZERS=asan or tsan, and, to run fewer tests, FM_CTEST_REGEX (the
# address half's ctest -R) and FM_TSAN_FILTER (the thread half's gtest filter).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${FM_JOBS:-3}"
which="${FM_SANITIZERS:-asan tsan}"

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR=1

# Leaks are not the question here (JUCE and the X libraries keep process-lifetime objects); everything else is.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/scripts/ubsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:report_signal_unsafe=0:suppressions=$root/scripts/tsan.supp"

# The suites that start threads of their own or are called from them.
tsan_filter="EffectsChain*:GraphCost*:ChainState*:ChainActions*:*DeferredAction*:*ModifiedFlag*:ChannelRenderer*"
tsan_filter+=":ProcessorFixture*:HostCalls*:HostileStates*:Construction*:Forwarding*"
tsan_filter+=":Preset*:ProductPresets*:UserLibrary*:VST3HostTest*:SavesBeside*:SettledStates*:FlaggedAsyncUpdater*"
tsan_filter="${FM_TSAN_FILTER:-$tsan_filter}"
ctest_regex=()
[[ -n "${FM_CTEST_REGEX:-}" ]] && ctest_regex=(-R "$FM_CTEST_REGEX")

build() # dir sanitizers targets...
{
    local dir="$1" sanitizers="$2"
    shift 2
    cmake -S "$root" -B "$root/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFM_SANITIZE="$sanitizers" \
        -DFM_BUILD_BENCHMARKS=OFF >/dev/null
    cmake --build "$root/$dir" --parallel "$jobs" --target "$@"
}

summary=()
source "$root/scripts/test-displays.sh"
start_test_displays "$jobs"

if [[ " $which " == *" asan "* ]]; then
    build build-asan "address,undefined" all
    # The instrumented program runs several times slower, so a test that waits for the screen may miss its time
    # on a busy machine: a failed test runs once more. A sanitizer report fails the run even when the second
    # attempt passes.
    log="$root/build-asan/sanitize-ctest.log"
    set +e
    (cd "$root/build-asan" && xvfb-run -a -s "-screen 0 1920x1080x24" \
        ctest --output-on-failure --parallel "$jobs" --timeout 900 --repeat until-pass:2 "${ctest_regex[@]}") 2>&1 |
        tee "$log"
    status="${PIPESTATUS[0]}"
    set -e
    if grep -qE "ERROR: AddressSanitizer|runtime error:" "$log"; then
        echo "sanitize: a sanitizer report (see $log)" >&2
        exit 1
    fi
    [[ "$status" == 0 ]] || exit "$status"
    summary+=("address,undefined: every test${FM_CTEST_REGEX:+ matching $FM_CTEST_REGEX} passed (real-time safety test skipped)")
fi

if [[ " $which " == *" tsan "* ]]; then
    build build-tsan "thread" fuzzmarlin_tests FuzzMarlin_VST3
    (cd "$root/build-tsan" && xvfb-run -a -s "-screen 0 1920x1080x24" \
        ./tests/fuzzmarlin_tests --gtest_filter="$tsan_filter" --gtest_brief=1)
    summary+=("thread: the chain, processor, preset and plug-in-host suites passed")
fi

printf 'sanitize: %s\n' "${summary[@]}"
