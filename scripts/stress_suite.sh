#!/usr/bin/env bash
# The busy-machine check of the tests: runs the whole suite RUNS times as the README's test
# command does (every test program at once, `ctest -j JOBS`), pinned to CORES, beside LOOPS loops
# compiling one of the project's own C++ sources (the build's own flags, no compiler cache) on the
# same cores. Counts the failed runs and keeps each failed run's log, with the failing programs'
# output, in the log folder; the logs of runs that passed are removed.
#
#   bash scripts/stress_suite.sh [-S] [-b build-release] [-n 20] [-j 8] [-c 4-7] [-k 4] [-m 1]
#                                [-R regex] [-s source-pattern] [-o log-folder] [-- command ...]
#
# -S takes CI's conditions: the sanitizer build (build/), `ctest -j 8` on two cores (4-5 unless
# -c says otherwise), two compile loops; options given beside it override its choices.
# -R passes a test name pattern to ctest. A command after `--` is run instead of ctest in each
# run, in the build's bin folder with CTest's environment for the tests (for one suspect program,
# e.g. `-- ./decoder_tests --gtest_repeat=20`). -m starts that many copies of the command (or of
# ctest) at once in each run, all pinned to the same cores; the run fails when any copy fails.
# The build folder must hold the tests already (`cmake --build build-release --target vexo_tests`,
# or `cmake --build build` for the sanitizer build). Exits non-zero when a run failed.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="" runs=20 jobs=8 cores="" loops="" copies=1 regex="" pattern="station/" out="" ci=0
while getopts "Sb:n:j:c:k:m:R:s:o:" opt; do
  case $opt in
    S) ci=1 ;;
    b) build=$(cd "$OPTARG" && pwd) || exit 2 ;;
    n) runs=$OPTARG ;;
    j) jobs=$OPTARG ;;
    c) cores=$OPTARG ;;
    k) loops=$OPTARG ;;
    m) copies=$OPTARG ;;
    R) regex=$OPTARG ;;
    s) pattern=$OPTARG ;;
    o) out=$OPTARG ;;
    *) sed -n '2,20p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $ci -eq 1 ]; then
  build=${build:-$here/build} cores=${cores:-4-5} loops=${loops:-2}
else
  build=${build:-$here/build-release} cores=${cores:-4-7} loops=${loops:-4}
fi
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

# One copy of the run's work, its output in the log given.
one_copy() {
  if [ ${#command[@]} -gt 0 ]; then
    (cd "$build/bin" && QT_QPA_PLATFORM=offscreen taskset -c "$cores" "${command[@]}") >"$1" 2>&1
  else
    taskset -c "$cores" ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 1200 \
      ${regex:+-R "$regex"} >"$1" 2>&1
  fi
}

failed=0 copies_failed=0
for ((run = 1; run <= runs; ++run)); do
  start=$(date +%s)
  pids=()
  for ((copy = 1; copy <= copies; ++copy)); do
    log=$out/run-$run.log
    [ "$copies" -gt 1 ] && log=$out/run-$run-copy-$copy.log
    one_copy "$log" &
    pids+=("$!")
  done
  bad=()
  for ((copy = 1; copy <= copies; ++copy)); do
    log=$out/run-$run.log
    [ "$copies" -gt 1 ] && log=$out/run-$run-copy-$copy.log
    if wait "${pids[$((copy - 1))]}"; then rm -f "$log"; else bad+=("$log"); fi
  done
  load=$(cut -d' ' -f1 /proc/loadavg)
  if [ ${#bad[@]} -eq 0 ]; then
    echo "run $run/$runs: passed in $(($(date +%s) - start)) s (load $load)"
  else
    failed=$((failed + 1)) copies_failed=$((copies_failed + ${#bad[@]}))
    echo "run $run/$runs: FAILED in $(($(date +%s) - start)) s (load $load), ${#bad[@]} of $copies copies, log ${bad[*]}"
    for log in "${bad[@]}"; do
      sed -n '/The following tests FAILED/,$p' "$log" | grep -E '^\s+[0-9]+ - ' || grep -E '^\[  FAILED  \]' "$log" | sort -u
    done
  fi
done
echo "$failed of $runs runs failed ($copies_failed of $((runs * copies)) copies; cores $cores, $loops compile loops," \
  "$copies at once, ${command[*]:-ctest -j $jobs})"
[ $failed -eq 0 ]
