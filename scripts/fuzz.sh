#!/usr/bin/env bash
# Builds the libFuzzer targets of the parsers of outside input with clang in build-fuzz and runs
# each for a bounded time, starting from the seed corpus committed beside its source when it has one.
#
#   scripts/fuzz.sh [seconds per target] [target ...]
#   scripts/fuzz.sh --list
#   scripts/fuzz.sh --replay
#
# --replay (run by scripts/test.sh, so by CI) builds every target with clang in build-replay with
# the fuzz build's sanitizers (AddressSanitizer, and UndefinedBehaviorSanitizer with its alignment
# check, every report fatal) but with the replay driver in place of libFuzzer's, and runs each over
# its committed seeds once (CTest's <target>_corpus). It catches what g++'s replay in the tests'
# build cannot: g++ copies a packed member into a temporary where a reference is bound to it, while
# clang binds the reference to the misaligned member itself, which its alignment check reports.
#
# Defaults: 60 seconds, every target the fuzz build makes (the build lists them in
# build-fuzz/fuzz_targets.txt, so a new target is run without being named here). New inputs the
# fuzzer finds go to build-fuzz/corpus/<target>, never into the committed seeds; a crash leaves its
# input in build-fuzz/crashes/<target>/ and makes the script exit non-zero. clang comes with
# `scripts/setup.sh fuzz`.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VEXO_FUZZ_BUILD:-$here/build-fuzz}
jobs=${VEXO_FUZZ_JOBS:-3}

command -v clang++ >/dev/null || { echo "fuzz.sh needs clang: run scripts/setup.sh fuzz" >&2; exit 2; }
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

if [ "${1:-}" = "--replay" ]; then
  replay=${VEXO_REPLAY_BUILD:-$here/build-replay}
  cmake -S "$here" -B "$replay" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DVEXO_SANITIZE=ON -DVEXO_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
  cmake --build "$replay" --target vexo_fuzz_targets
  exec ctest --test-dir "$replay" -R '_fuzz_corpus$' --output-on-failure -j "$(nproc 2>/dev/null || echo 2)"
fi
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DVEXO_SANITIZE=ON -DVEXO_FUZZ=ON -DVEXO_UNITY_BUILD=OFF "${launcher[@]}" >/dev/null

# target -> the folder that defines it; its seeds, if any, are in <folder>/fuzz/corpus/<target>
declare -A folder=()
all=()
while read -r target dir; do
  [ -n "$target" ] || continue
  folder[$target]=$dir
  all+=("$target")
done <"$build/fuzz_targets.txt"
[ ${#all[@]} -gt 0 ] || { echo "the fuzz build made no fuzz target (is clang the compiler?)" >&2; exit 2; }

if [ "${1:-}" = "--list" ]; then
  for target in "${all[@]}"; do echo "$target ${folder[$target]#"$here"/}"; done
  exit 0
fi
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
for target in "${targets[@]}"; do
  [ -n "${folder[$target]:-}" ] || { echo "unknown fuzz target: $target (see fuzz.sh --list)" >&2; exit 2; }
done

# extra fuzzer flags of a target
declare -A flags=(
  [xml_parser_fuzz]="-dict=$here/station/upnp/fuzz/xml.dict -close_fd_mask=1"
  [autorun_page_view_fuzz]="-rss_limit_mb=1024 -timeout=10"
  # a used idle picture is a whole 320 x 240 file of 230454 bytes
  [idle_picture_fuzz]="-max_len=240000"
)

cmake --build "$build" -j "$jobs" --target "${targets[@]}"

failed=0
for target in "${targets[@]}"; do
  seeds=${folder[$target]}/fuzz/corpus/$target
  [ -d "$seeds" ] || seeds=""
  work="$build/corpus/$target"
  crashes="$build/crashes/$target"
  mkdir -p "$work" "$crashes"
  # Seeds too large to commit are made into the work corpus by a script beside the target.
  maker=${folder[$target]}/fuzz/$target.seeds.py
  [ ! -f "$maker" ] || python3 "$maker" "$work"
  echo "== $target: $seconds s"
  # shellcheck disable=SC2086
  if ! "$build/bin/$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$crashes/" \
      ${flags[$target]:-} "$work" ${seeds:+"$seeds"} 2>"$build/$target.log"; then
    echo "$target: FAILED, see $build/$target.log and $crashes" >&2
    failed=1
  fi
  grep -E '^#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::peak_rss_mb' "$build/$target.log" || true
done
exit $failed
