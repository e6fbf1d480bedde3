#!/usr/bin/env bash
# Installs what is missing, builds, makes the demo medium and runs the installer on it. Extra arguments
# go to vlk2-setup (for example --headless --report out/report.json).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVLK2_TESTS=OFF
exec build/bin/vlk2-setup "$@"
