#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12 (run as root). Safe to run again.
set -euo pipefail

export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
    g++ make cmake ninja-build pkg-config ccache \
    juce-modules-source fst-dev zlib1g-dev \
    libgtest-dev libbenchmark-dev libfftw3-dev \
    libsoxr-dev \
    libfreetype-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev \
    libpng-dev libjpeg-dev \
    fonts-liberation2 \
    locales \
    clang libclang-rt-14-dev
# A virtual X display for the one test that opens the editor in a real window (xvfb-run).
apt-get install -y --no-install-recommends xvfb xauth
# Generators of the amplifier network coefficients (tools/networks) and their check in ctest.
apt-get install -y --no-install-recommends python3 python3-sympy

# A decimal-comma locale, so the tests can prove that number text ignores the process locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
