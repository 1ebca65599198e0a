#!/usr/bin/env bash
# Builds and runs the whole test suite three times: a release build, a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, and the concurrency stress tests under
# ThreadSanitizer. Any failure fails the run.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"

run_suite ()
{
    local dir="$1" sanitize="$2" filter="$3" benchmarks="$4"
    cmake -S "$root" -B "$root/$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DVANTOR_SANITIZE="$sanitize" -DVANTOR_BUILD_BENCHMARKS="$benchmarks"
    cmake --build "$root/$dir" --parallel "$jobs"
    (cd "$root/$dir" && ctest --parallel "$jobs" --output-on-failure --no-tests=error ${filter:+-R "$filter"})
}

# The libraries include each other downward only; checked before anything is built.
python3 "$root/scripts/check-includes.py" "$root"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# JUCE's own races, not ours, are listed with their reasons in the suppressions file.
export TSAN_OPTIONS="halt_on_error=1:suppressions=$root/tests/support/tsan.supp"

# The release tree also builds the benchmarks (not run here), so they cannot rot unnoticed.
run_suite build "" "" ON
run_suite build-asan "address,undefined" "" OFF
run_suite build-tsan "thread" "Stress" OFF
