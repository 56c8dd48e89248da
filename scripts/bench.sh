#!/usr/bin/env bash
# Installs what the suite needs, builds the optimised build without sanitizers (build-release/)
# and runs the benchmark program, which prints one report of tables: each measurement side by side
# with what a user would pick instead, on the same input in the same run.
#   bash scripts/bench.sh            the full run (a few minutes)
#   bash scripts/bench.sh --quick    a short smoke run
#   bash scripts/bench.sh --only Encoding,StreamReader
# Results and how to read them: docs/performance.md.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh" release
cmake --build "$here/build-release" --target vexo_bench capture_host vexohw devsim vexoplayer castora
exec "$here/build-release/bin/vexo_bench" "$@"
