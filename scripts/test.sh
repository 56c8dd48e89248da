#!/usr/bin/env bash
# Installs what the suite needs, builds it and runs every test. Exits non-zero when a test fails.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh" test
cmake --build "$here/build"
cores=$(nproc 2>/dev/null || echo 2)
ctest --test-dir "$here/build" --output-on-failure -j "$cores" --timeout 1200
