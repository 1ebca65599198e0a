#!/usr/bin/env bash
# Fuzzes the WAV/AIFF reader with libFuzzer for a bounded time: fuzz.sh [seconds], default 60.
#
# Builds build-fuzz/ with clang, AddressSanitizer and UndefinedBehaviorSanitizer. New inputs the
# fuzzer finds go to build-fuzz/corpus/audiofile; the committed seeds in fuzz/corpus/audiofile
# and the committed findings in fuzz/regressions/audiofile are read, never written. A crashing
# input is written to build-fuzz/artifacts/ and fails the run: copy it into
# fuzz/regressions/audiofile/, where the unit tests replay it on every build.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="$root/build-fuzz"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTOR_BUILD_FUZZERS=ON -DVANTOR_BUILD_TESTS=OFF -DVANTOR_BUILD_BENCHMARKS=OFF \
    -DVANTOR_SANITIZE=address,undefined
cmake --build "$build" --target audiofile_fuzzer

mkdir -p "$build/corpus/audiofile" "$build/artifacts"

inputs=("$build/corpus/audiofile" "$root/fuzz/corpus/audiofile")
if [ -d "$root/fuzz/regressions/audiofile" ]; then
    inputs+=("$root/fuzz/regressions/audiofile")
fi

# Inputs stay small (headers are what matters), and no allocation may exceed what a 4 KiB file
# can justify, so a header that makes the reader allocate without bound is reported as a crash.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
"$build/fuzz/audiofile_fuzzer" \
    -max_total_time="$seconds" -max_len=4096 -timeout=10 -malloc_limit_mb=16 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
    "${inputs[@]}"
