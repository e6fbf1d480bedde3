#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test through ctest, then the fuzz targets briefly, and checks
# that the optimised build of the run command builds.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh build-test -DCMAKE_BUILD_TYPE=Debug -DVLK2_SANITIZE=ON -DVLK2_TESTS=ON
ctest --test-dir build-test --output-on-failure -j "$(nproc)"
if [[ -x fuzz/smoke.sh ]]; then
  fuzz/smoke.sh build-fuzz
fi
# The optimised build of the run command warns differently: it must build cleanly too.
scripts/setup.sh build-release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVLK2_TESTS=OFF
