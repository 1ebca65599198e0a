#!/usr/bin/env bash
# Renders a few seconds of a plucked-string riff of our own through the plug-in's default program
# (the VST3 plug-in of the release tree, in a headless host) into a 48 kHz, 24-bit stereo WAV file.
#
#   scripts/demo.sh [output.wav] [seconds]      default: build/demo.wav, 6 seconds
#
# Run after scripts/setup.sh; it builds only the small host (and the plug-in, if out of date).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
output="$(realpath -m "${1:-$root/build/demo.wav}")"
seconds="${2:-6}"

if [[ ! -f "$root/build/build.ninja" ]]; then
    cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$root/build" --parallel "$(nproc)" --target vantor_demo_host
"$root/build/tests/host/vantor_demo_host" "$output" "$seconds"
