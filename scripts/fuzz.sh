#!/usr/bin/env bash
# Fuzzes the WAV/AIFF reader, the zip reader, the plug-in state and bank files with libFuzzer for a
# bounded time each:
# fuzz.sh [seconds], default 60 per fuzzer.
#
# Builds build-fuzz/ with clang, AddressSanitizer and UndefinedBehaviorSanitizer. New inputs the
# fuzzers find go to build-fuzz/corpus/<name>; the committed seeds in fuzz/corpus/<name> and the
# committed findings in fuzz/regressions/<name> are read, never written. A crashing input is
# written to build-fuzz/artifacts/ (the zip reader's to build-fuzz/artifacts/zipfile/) and fails
# the run: copy it into fuzz/regressions/<name>/, where the unit tests replay it on every build.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="$root/build-fuzz"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTOR_BUILD_FUZZERS=ON -DVANTOR_BUILD_TESTS=OFF -DVANTOR_BUILD_BENCHMARKS=OFF \
    -DVANTOR_SANITIZE=address,undefined
cmake --build "$build" --parallel 4 --target audiofile_fuzzer zipfile_fuzzer state_fuzzer bankfile_fuzzer

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# run_fuzzer name artifact-folder: fuzzes build-fuzz/fuzz/<name>_fuzzer for $seconds.
run_fuzzer()
{
    local name="$1" artifacts="$2"
    mkdir -p "$build/corpus/$name" "$artifacts"

    local inputs=("$build/corpus/$name" "$root/fuzz/corpus/$name")
    if [ -d "$root/fuzz/regressions/$name" ]; then
        inputs+=("$root/fuzz/regressions/$name")
    fi

    echo "== $name: $seconds s"
    "$build/fuzz/${name}_fuzzer" \
        -max_total_time="$seconds" -max_len=4096 -timeout=10 -malloc_limit_mb=16 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" \
        "${inputs[@]}"
}

# Inputs stay small (headers are what matters), and no allocation may exceed what a 4 KiB input
# can justify, so a header that makes a reader allocate without bound is reported as a crash. (A
# 4 KiB archive may rightly hold a member that inflates to about 4 MiB: deflate expands at most
# 1032 times, so 16 MiB still catches a size taken from a forged record.)
run_fuzzer audiofile "$build/artifacts"
run_fuzzer zipfile "$build/artifacts/zipfile"

# The processor's fuzzers are seeded with what the build itself writes: the factory bank files and
# the state of every factory program (the fuzzer writes them and exits when asked).
for name in state bankfile; do
    rm -rf "$build/seeds/$name"
    VANTOR_FUZZ_WRITE_SEEDS="$build/seeds/$name" "$build/fuzz/${name}_fuzzer"
done
# Each input builds on a whole processor, so these run with a larger allocation cap.
run_processor_fuzzer()
{
    local name="$1"
    mkdir -p "$build/corpus/$name" "$build/artifacts/$name"
    local inputs=("$build/corpus/$name" "$build/seeds/$name")
    if [ -d "$root/fuzz/regressions/$name" ]; then
        inputs+=("$root/fuzz/regressions/$name")
    fi
    echo "== $name: $seconds s"
    "$build/fuzz/${name}_fuzzer" \
        -max_total_time="$seconds" -max_len=131072 -timeout=20 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$name/" \
        "${inputs[@]}"
}
run_processor_fuzzer state
run_processor_fuzzer bankfile
