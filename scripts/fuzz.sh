#!/usr/bin/env bash
# Builds the libFuzzer targets of the network parsers with clang in build-fuzz and runs each for a
# bounded time, starting from the seed corpus committed beside its source.
#
#   scripts/fuzz.sh [seconds per target] [target ...]
#
# Defaults: 60 seconds, every target below. New inputs the fuzzer finds go to
# build-fuzz/corpus/<target>, never into the committed seeds; a crash leaves its input in
# build-fuzz/crashes/<target>/ and makes the script exit non-zero.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VEXO_FUZZ_BUILD:-$here/build-fuzz}
jobs=${VEXO_FUZZ_JOBS:-3}
seconds=${1:-60}
shift || true

# target -> folder of its source (seeds in <folder>/corpus/<target>), extra fuzzer flags
declare -A folder=(
  [playback_request_fuzz]=station/net/fuzz
  [live_request_fuzz]=station/net/fuzz
  [xml_parser_fuzz]=station/upnp/fuzz
  [p2p_request_fuzz]=common/wire/fuzz
  [wire_parsers_fuzz]=common/wire/fuzz
  [media_file_fuzz]=playback/fuzz
  [avi_record_fuzz]=playback/fuzz
)
declare -A flags=(
  [xml_parser_fuzz]="-dict=$here/station/upnp/fuzz/xml.dict -close_fd_mask=1"
)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(playback_request_fuzz live_request_fuzz xml_parser_fuzz p2p_request_fuzz wire_parsers_fuzz media_file_fuzz avi_record_fuzz)
fi

command -v clang++ >/dev/null || { echo "fuzz.sh needs clang (Debian package clang)" >&2; exit 2; }
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DVEXO_SANITIZE=ON -DVEXO_FUZZ=ON >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

failed=0
for target in "${targets[@]}"; do
  src=${folder[$target]:-}
  [ -n "$src" ] || { echo "unknown fuzz target: $target" >&2; exit 2; }
  work="$build/corpus/$target"
  crashes="$build/crashes/$target"
  mkdir -p "$work" "$crashes"
  echo "== $target: $seconds s"
  # shellcheck disable=SC2086
  if ! "$build/bin/$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$crashes/" \
      ${flags[$target]:-} "$work" "$here/$src/corpus/$target" 2>"$build/$target.log"; then
    echo "$target: FAILED, see $build/$target.log and $crashes" >&2
    failed=1
  fi
  grep -E '^#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::peak_rss_mb' "$build/$target.log" || true
done
exit $failed
