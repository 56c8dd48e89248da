#!/usr/bin/env bash
# A check of the benchmark's LibraryVsFfmpeg line from outside, timed two other ways: every side as
# a whole process over about 1000 pictures per channel, start-up and exit included, its CPU from
# wait4 (/usr/bin/time); and the same processes over a steady window in their middle, their CPU
# from /proc/<pid>/stat at its two ends and ffmpeg's pictures from its -progress output. The library: capture_host on 16 simulated channels for 40 s from its start
# (de-interlaced at full size, the main, sub and QCIF streams), CPU over the main pictures it
# encoded. ffmpeg: 16 processes side by side and then one alone, each over 1000 pictures of one
# channel (up to 250 captured from the library, brought back to 352 x 576 woven frames, read in a loop)
# doing the same stages: yadif, one bilinear scale to the full size, three mpeg4 encodes at the
# library's rates and key-frame intervals.
#
#   bash scripts/library_vs_ffmpeg.sh [PROGRAM_FOLDER]      # default: build-release/bin
#   taskset -c 6,7 bash scripts/library_vs_ffmpeg.sh        # pinned, as the benchmark is run
#
# Prints key=value lines: CPU ms per channel-second of each side, the ratios (whole_* and steady_*),
# the load average.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$here/build-release/bin}" && pwd)
seconds=40
captures=250
pictures=1000
channels=16
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

load() { cut -d' ' -f1-3 /proc/loadavg; }
value() { sed -n "s/^$1=//p" "$2" | head -1; }
# CPU seconds (user + system) of the command's whole process, from /usr/bin/time's wait4.
cpu_of() { awk '/^cpu / { print $2 + $3 }' "$1"; }
# CPU clock ticks (user + system) of a running process so far; empty once it has ended.
ticks() { local -a stat; [ -n "$1" ] && read -r -a stat < "/proc/$1/stat" 2>/dev/null && echo $((stat[13] + stat[14])) || true; }
hz=$(getconf CLK_TCK)

echo "load_before=$(load)"

# The library, a whole process: start-up, 40 s of capture and encoding, stop; its steady window
# from 10 s to 35 s.
(cd "$bin" && VEXO_USBFLIB=libdevsim.so VEXO_DEVSIM=2x8 exec /usr/bin/time -f 'cpu %U %S' -o "$work/library.time" \
  ./capture_host --d1 --seconds "$seconds" --warmup 0 > "$work/library.out" 2>&1) &
timer=$!
sleep 10
host=$(pgrep -P "$timer" || true)
library_t1=$(ticks "$host")
sleep 25
library_t2=$(ticks "$host")
wait "$timer" || true
main_frames=$(value main_video_frames "$work/library.out")
[ "$(value channels "$work/library.out")" = "$channels" ] && [ "${main_frames:-0}" -gt 0 ] || {
  echo "capture_host did not run 16 channels:" >&2; head -c 400 "$work/library.out" >&2; exit 1; }
library_cpu=$(cpu_of "$work/library.time")

# ffmpeg's input: channel 0's first 250 captured pictures at the full size (given twice the time
# they take, so a busy machine still delivers most of them), brought back to the 352 x 576 frame
# the library weaves from two 352 x 288 fields, read in a loop up to 1000.
(cd "$bin" && VEXO_USBFLIB=libdevsim.so VEXO_DEVSIM=1x8 ./capture_host --d1 --seconds $((captures * 2 / 25 + 3)) \
  --warmup 2 --dump "$work/captured.yuy2" --dump-count "$captures" > "$work/dump.out" 2>&1) || true
[ "$(value dump_pictures "$work/dump.out")" -ge 50 ] || {
  echo "capture_host gave too few pictures:" >&2; head -c 400 "$work/dump.out" >&2; exit 1; }
ffmpeg -hide_banner -nostdin -loglevel error -y -f rawvideo -pix_fmt yuyv422 -s "$(value dump_size "$work/dump.out")" \
  -i "$work/captured.yuy2" -vf scale=352x576:flags=bilinear -f rawvideo -pix_fmt yuyv422 "$work/frames.yuy2"
rm "$work/captured.yuy2"

main=$(value main_size "$work/library.out" | tr x :)
sub=$(value sub_size "$work/library.out" | tr x :)
qcif=$(value qcif_size "$work/library.out" | tr x :)
[ "$sub" = "$main" ] && sub_scale= || sub_scale=",scale=$sub:flags=bilinear"
every4th="select='not(mod(n\\,4))',setpts=N/25/TB"
graph="[0:v]yadif=0,scale=$main:flags=bilinear,format=yuv420p,split=3[m][s0][q0];[s0]$every4th$sub_scale[s];[q0]$every4th,scale=$qcif:flags=neighbor[q]"
encode() {  # encode PROCESS &: one channel's work, timed into $work/ffmpeg_PROCESS.time
  local out="$work/out_$1"
  exec /usr/bin/time -f 'cpu %U %S' -o "$work/ffmpeg_$1.time" \
    ffmpeg -hide_banner -nostdin -loglevel error -y -threads 1 -filter_threads 1 -filter_complex_threads 1 \
    -progress "$work/progress_$1" -stats_period 0.1 \
    -f rawvideo -pix_fmt yuyv422 -s 352x576 -r 25 -stream_loop -1 -t $((pictures / 25)) -i "$work/frames.yuy2" -filter_complex "$graph" \
    -map '[m]' -c:v mpeg4 -b:v 2097152 -g 50 -bf 0 -threads 1 -r 25 -f m4v "${out}_m.m4v" \
    -map '[s]' -c:v mpeg4 -b:v 2097152 -g 6 -bf 0 -threads 1 -r 25 -f m4v "${out}_s.m4v" \
    -map '[q]' -c:v mpeg4 -b:v 2097152 -g 6 -bf 0 -threads 1 -r 25 -f m4v "${out}_q.m4v"
}
# window FROM TO NAME...: the processes' CPU seconds and pictures from when every one of them has
# put out FROM pictures (its start-up behind it) to when the first has put out TO (none has begun
# to stop), summed over those that ran through the whole window, and their count ("- - 0" when
# none did). A window fixed in seconds missed the 16 side by side: on two free cores they end
# within about 20 s. Sampled by one awk over every progress file and /proc read without a fork, so
# the processes are sampled at nearly the same moment and the sampling takes little of their CPU.
window() {
  local from=$1 to=$2; shift 2
  local -A pid t1 f1 now
  local name low high cpu=0 frames=0 counted=0 t2 f2
  frames_now() {  # fills now[NAME] with each process's last reported picture count
    local file count
    now=()
    while read -r file count; do now[${file##*progress_}]=$count; done < <(
      awk -F= '/^frame=/ { f[FILENAME] = $2 } END { for (k in f) print k, f[k] }' "${@/#/$work/progress_}" 2>/dev/null)
  }
  for name in "$@"; do until [ -n "${pid[$name]:-}" ] || ! kill -0 "${timers[$name]}" 2>/dev/null; do
    pid[$name]=$(pgrep -P "${timers[$name]}" || true); [ -n "${pid[$name]}" ] || sleep 0.1; done; done
  while :; do
    frames_now "$@"; low=$to
    for name in "$@"; do [ "${now[$name]:-0}" -lt "$low" ] && low=${now[$name]:-0}; done
    [ "$low" -ge "$from" ] && break
    kill -0 "${pid[$1]:-0}" 2>/dev/null || { echo "- - 0"; return; }
    sleep 0.2
  done
  for name in "$@"; do t1[$name]=$(ticks "${pid[$name]:-}"); f1[$name]=${now[$name]:-}; done
  while :; do
    frames_now "$@"; high=0
    for name in "$@"; do [ "${now[$name]:-0}" -gt "$high" ] && high=${now[$name]:-0}; done
    [ "$high" -ge "$to" ] || ! kill -0 "${pid[$1]:-0}" 2>/dev/null && break
    sleep 0.2
  done
  for name in "$@"; do
    t2=$(ticks "${pid[$name]:-}"); f2=${now[$name]:-}
    [[ "$t2 ${t1[$name]} $f2 ${f1[$name]}" =~ ^[0-9]+\ [0-9]+\ [0-9]+\ [0-9]+$ ]] || continue
    cpu=$((cpu + t2 - t1[$name])); frames=$((frames + f2 - f1[$name])); counted=$((counted + 1))
  done
  [ "$counted" -gt 0 ] || { echo "- - 0"; return; }
  echo "$(awk -v c="$cpu" -v hz="$hz" 'BEGIN { print c / hz }') $frames $counted"
}
declare -A timers
for process in $(seq 1 "$channels"); do encode "$process" & timers[$process]=$!; done
read -r side_window_cpu side_window_frames side_window_processes < <(window $((pictures / 10)) $((pictures * 9 / 10)) $(seq 1 "$channels")) || true
wait
side_cpu=$(cat "$work"/ffmpeg_*.time | awk '/^cpu / { sum += $2 + $3; n++ } END { print sum / n }')
[ "$(ls "$work"/ffmpeg_*.time | wc -l)" = "$channels" ]
encode lone & timers[lone]=$!
read -r lone_window_cpu lone_window_frames lone_window_processes < <(window $((pictures / 10)) $((pictures * 9 / 10)) lone) || true
wait
lone_cpu=$(cpu_of "$work/ffmpeg_lone.time")

awk -v lt1="$library_t1" -v lt2="$library_t2" -v hz="$hz" -v swc="$side_window_cpu" -v swf="$side_window_frames" \
  -v lwc="$lone_window_cpu" -v lwf="$lone_window_frames" -v captured="$(value dump_pictures "$work/dump.out")" -v lib="$library_cpu" -v frames="$main_frames" -v side="$side_cpu" -v lone="$lone_cpu" -v pictures="$pictures" \
  -v channels="$channels" -v window=25 -v expected=$((channels * 25 * seconds)) 'BEGIN {
  ours = lib * 1000 / (frames / 25); s = side * 1000 / (pictures / 25); l = lone * 1000 / (pictures / 25)
  printf "library_main_pictures=%d of %d\nffmpeg_input=%d captured pictures read in a loop\n", frames, expected, captured
  printf "library_ms_per_channel_second=%.1f\nside_by_side_ms_per_channel_second=%.1f\nlone_ms_per_channel_second=%.1f\n", ours, s, l
  printf "library_vs_side_by_side=%.2fx\nlibrary_vs_lone=%.2fx\n", ours / s, ours / l
  # The steady window: the pictures of the library in it at the share it encoded over its run.
  if (lt1 != "" && lt2 != "") {
    so = (lt2 - lt1) / hz * 1000 / (channels * window * frames / expected)
    printf "steady_library_ms_per_channel_second=%.1f\n", so
    if (swf != "-" && swf > 0) { ss = swc * 1000 / (swf / 25); printf "steady_side_by_side_ms_per_channel_second=%.1f\nsteady_library_vs_side_by_side=%.2fx\n", ss, so / ss }
    if (lwf != "-" && lwf > 0) { sl = lwc * 1000 / (lwf / 25); printf "steady_lone_ms_per_channel_second=%.1f\nsteady_library_vs_lone=%.2fx\n", sl, so / sl }
  }
  if (frames < 0.98 * expected)
    print "note=the library encoded fewer main pictures than it was sent (the machine did not keep up at real time): not comparable" }'
echo "steady_side_by_side_processes=${side_window_processes:-0} of $channels (those that ran through the window)"
echo "load_after=$(load)"
