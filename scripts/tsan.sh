#!/usr/bin/env bash
# Builds test programs with ThreadSanitizer in build-tsan and runs them, reporting the data races,
# lock-order inversions and other thread faults it sees. Not part of CI: run it by hand after
# changing code that threads share.
#
#   scripts/tsan.sh                  the default set (below)
#   scripts/tsan.sh prog ... [-- gtest args]   only these test programs, e.g.
#   scripts/tsan.sh station_alarm_tests -- --gtest_filter='MotionWorker.*'
#   scripts/tsan.sh --list           the default set
#
# Each program's output goes to build-tsan/tsan/<program>.log; a program with a ThreadSanitizer
# report (or a failing test) is named at the end and makes the script exit non-zero. The UDT
# library's own internals and Qt's painting thread pool are suppressed (scripts/tsan.supp, which
# says why): they are not built with the sanitizer and synchronise in ways it cannot see. Nothing of
# ours is suppressed. The build-time drawing tool is built without the sanitizer (CMakeLists.txt,
# vexo_build_time_tool), so the build itself never stops on Qt's pool.
#
# Environment: VEXO_TSAN_BUILD (folder, default build-tsan), VEXO_TSAN_JOBS (build jobs, default
# 4), VEXO_TSAN_CPUS (the cores builds and tests run on, e.g. 2-7; by default the cores the script
# was started on, so `taskset -c 4,5 bash scripts/tsan.sh` stays on cores 4 and 5).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${VEXO_TSAN_BUILD:-$here/build-tsan}
jobs=${VEXO_TSAN_JOBS:-4}
pin=()
[ -z "${VEXO_TSAN_CPUS:-}" ] || pin=(taskset -c "$VEXO_TSAN_CPUS")

# The recorder, servers, alarms, capture engine, players and client.
default=(
  station_record_tests station_storage_tests station_db_tests
  station_net_tests station_net_ctl_tests station_playback_tests station_upnp_tests station_p2p_tests
  station_p2p_direct_tests station_mail_tests
  station_alarm_tests station_alarm_sounds_tests station_stream_output_tests
  capture_engine_tests capture_frame_tests capture_api_tests capture_api_load_tests capture_audio_tests
  capture_preview_tests capture_encode_tests
  playback_player_base_tests playback_file_player_tests playback_stream_tests playback_stream_pacing_tests
  playback_api_tests playback_time_search_tests
  client_live_tests client_record_tests client_storage_tests client_app_tests
)

if [ "${1:-}" = "--list" ]; then
  printf '%s\n' "${default[@]}"
  exit 0
fi
programs=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  programs+=("$1")
  shift
done
[ "${1:-}" = "--" ] && shift
[ ${#programs[@]} -gt 0 ] || programs=("${default[@]}")

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEXO_SANITIZE=thread "${launcher[@]}" >/dev/null ||
  exit 2
"${pin[@]}" cmake --build "$build" -j "$jobs" --target "${programs[@]}" || exit 2

# halt_on_error=0: one run shows every race of a program, not only the first. second_deadlock_stack:
# a lock-order report names where each lock was taken.
export TSAN_OPTIONS="suppressions=$here/scripts/tsan.supp halt_on_error=0 second_deadlock_stack=1 history_size=4 ${TSAN_OPTIONS:-}"
export QT_QPA_PLATFORM=offscreen
# Qt's own event loop in Qt's threads, not GLib's (see scripts/tsan.supp)
export QT_NO_GLIB=1
logs="$build/tsan"
mkdir -p "$logs"
failed=()
for program in "${programs[@]}"; do
  log="$logs/$program.log"
  echo "== $program"
  (cd "$build" && "${pin[@]}" "$build/bin/$program" "$@") >"$log" 2>&1
  status=$?
  reports=$(grep -c '^WARNING: ThreadSanitizer:' "$log")
  if [ "$reports" -gt 0 ] || [ $status -ne 0 ]; then
    echo "$program: exit $status, $reports ThreadSanitizer report(s), see $log"
    grep -A4 '^WARNING: ThreadSanitizer:' "$log" | grep -E '^WARNING|#0 |#1 ' | head -20
    failed+=("$program")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "faults in: ${failed[*]}"
  exit 1
fi
echo "no ThreadSanitizer report"
