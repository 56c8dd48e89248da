#!/usr/bin/env bash
# Installs what the suite needs, builds it and runs every test, then replays the fuzz targets'
# committed seeds in clang's sanitizer build (scripts/fuzz.sh --replay): clang's alignment check
# sees misaligned accesses that g++'s build never makes. Exits non-zero when a test fails.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh" test || exit 1
cmake --build "$here/build" || exit 1
cores=$(nproc 2>/dev/null || echo 2)
status=0
ctest --test-dir "$here/build" --output-on-failure -j "$cores" --timeout 1200 || status=1
bash "$here/scripts/fuzz.sh" --replay || status=1
exit $status
