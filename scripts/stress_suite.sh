#!/usr/bin/env bash
# The busy-machine check of the tests: runs the whole suite RUNS times as the README's test
# command does (every test program at once, `ctest -j JOBS`), pinned to CORES, beside LOOPS loops
# compiling one of the project's own C++ sources (the build's own flags, no compiler cache) on the
# same cores. Counts the failed runs and keeps each failed run's log, with the failing programs'
# output, in the log folder; the logs of runs that passed are removed.
#
#   bash scripts/stress_suite.sh [-b build-release] [-n 20] [-j 8] [-c 4-7] [-k 4] [-R regex]
#                                [-s source-pattern] [-o log-folder] [-- command ...]
#
# -R passes a test name pattern to ctest. A command after `--` is run instead of ctest in each
# run, in the build's bin folder with CTest's environment for the tests (for one suspect program,
# e.g. `-- ./decoder_tests --gtest_repeat=20`).
# The build folder must hold the tests already (`cmake --build build-release --target vexo_tests`,
# or `cmake --build build` for the sanitizer build). Exits non-zero when a run failed.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-release
runs=20 jobs=8 cores=4-7 loops=4 regex="" pattern="station/" out=""
while getopts "b:n:j:c:k:R:s:o:" opt; do
  case $opt in
    b) build=$(cd "$OPTARG" && pwd) || exit 2 ;;
    n) runs=$OPTARG ;;
    j) jobs=$OPTARG ;;
    c) cores=$OPTARG ;;
    k) loops=$OPTARG ;;
    R) regex=$OPTARG ;;
    s) pattern=$OPTARG ;;
    o) out=$OPTARG ;;
    *) sed -n '2,16p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ "${1:-}" = "--" ] && shift
command=("$@")
out=${out:-$build/stress-logs}
mkdir -p "$out"

# The compile: the first command of compile_commands.json whose source matches the pattern,
# writing to /dev/null.
compile=$(python3 - "$build/compile_commands.json" "$pattern" <<'EOF'
import json, shlex, sys
entries = json.load(open(sys.argv[1]))
chosen = [e for e in entries if sys.argv[2] in e["file"] and e["file"].endswith((".cpp", ".cxx"))]
if not chosen:
    sys.exit(1)
e = chosen[0]
words = shlex.split(e["command"]) if "command" in e else e["arguments"]
while words and words[0].endswith("ccache"):
    words = words[1:]
if "-o" in words:
    words[words.index("-o") + 1] = "/dev/null"
print("cd " + shlex.quote(e["directory"]) + " && " + shlex.join(words))
EOF
) || { echo "no source matching '$pattern' in $build/compile_commands.json" >&2; exit 2; }

# Each loop runs in a process group of its own, ended with its compiler at exit.
groups=()
stop_loops() {
  for g in "${groups[@]}"; do kill -TERM -- "-$g" 2>/dev/null; done
}
trap stop_loops EXIT
trap 'exit 130' INT TERM
for ((k = 0; k < loops; ++k)); do
  setsid taskset -c "$cores" bash -c "while :; do $compile >/dev/null 2>&1; done" &
  groups+=("$!")
done

failed=0
for ((run = 1; run <= runs; ++run)); do
  log=$out/run-$run.log
  start=$(date +%s)
  if [ ${#command[@]} -gt 0 ]; then
    (cd "$build/bin" && QT_QPA_PLATFORM=offscreen taskset -c "$cores" "${command[@]}") >"$log" 2>&1
  else
    taskset -c "$cores" ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 1200 \
      ${regex:+-R "$regex"} >"$log" 2>&1
  fi
  status=$?
  load=$(cut -d' ' -f1 /proc/loadavg)
  if [ $status -eq 0 ]; then
    echo "run $run/$runs: passed in $(($(date +%s) - start)) s (load $load)"
    rm -f "$log"
  else
    failed=$((failed + 1))
    echo "run $run/$runs: FAILED in $(($(date +%s) - start)) s (load $load), log $log"
    sed -n '/The following tests FAILED/,$p' "$log" | grep -E '^\s+[0-9]+ - ' || grep -E '^\[  FAILED  \]' "$log" | sort -u
  fi
done
echo "$failed of $runs runs failed (cores $cores, $loops compile loops, ${command[*]:-ctest -j $jobs})"
[ $failed -eq 0 ]
