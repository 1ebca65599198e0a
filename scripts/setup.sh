#!/usr/bin/env bash
# Fresh machine: install what the build needs, then build and install.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
"$here/install-deps.sh"
"$here/build.sh"
