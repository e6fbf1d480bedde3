#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, checks that the optimised build of the run command builds, runs the
# decoder's fuzz targets briefly, then every test through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh build-test -DCMAKE_BUILD_TYPE=Debug -DVLK2_SANITIZE=ON -DVLK2_TESTS=ON
# The optimised build warns differently: it must build cleanly too.
scripts/setup.sh build-release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVLK2_TESTS=OFF
if [[ -x fuzz/smoke.sh ]]; then
  fuzz/smoke.sh build-fuzz
fi
ctest --test-dir build-test --output-on-failure -j "$(nproc)"
