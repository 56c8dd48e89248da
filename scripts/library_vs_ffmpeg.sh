#!/usr/bin/env bash
# A check of the benchmark's LibraryVsFfmpeg line from outside, timed two other ways: every side as
# a whole process over about 1000 pictures per channel, start-up and exit included, its CPU from
# wait4 (/usr/bin/time); and the same processes over a steady window in their middle, their CPU
# from /proc/<pid>/stat at its two ends and ffmpeg's pictures from its -progress output. The
# library: capture_host on the 8 simulated channels of one device for 25 s from its start
# (de-interlaced at full size, a picture per field, 50 a second; the main, sub and QCIF streams),
# CPU over the main pictures it encoded, its steady window from 10 s to 25 s. ffmpeg: 8 processes side by side and then one alone,
# each over 1000 frames of one channel (up to 250 pictures captured from the library, brought back
# to 352 x 576 woven frames, read in a loop at 25 a second) doing the same stages: yadif a picture
# per field, one bilinear scale to the full size, three mpeg4 encodes at the library's rates and
# key-frame intervals.
#
#   bash scripts/library_vs_ffmpeg.sh [PROGRAM_FOLDER]      # default: build-release/bin
#   taskset -c 6,7 bash scripts/library_vs_ffmpeg.sh        # pinned, as the benchmark is run
#
# The three are measured in turns (the library, then the ffmpeg processes side by side, then the
# lone one four times in a row, a short sample being the one other work on the host weighs on
# most), five times, so a stretch in which the machine runs slower weighs on every side of a turn
# alike; each ratio is the median of the turns' own ratios, each figure the median of its turns.
# Prints key=value lines: CPU ms per channel-second of each side and the ratios (steady_*: the
# steady windows; whole_*: whole processes), each turn's figures, the load average.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$here/build-release/bin}" && pwd)
lead=10         # the library's start-up and warm-up before its steady window
seconds=15      # its steady window
turns=5         # the library, the side-by-side ffmpeg and the lone one in turn, this many times
lone_runs=4     # the lone ffmpeg's runs in a row in each turn
captures=250
pictures=1000   # frames each ffmpeg reads; it makes twice as many main pictures
per_second=50   # main pictures a second of a de-interlaced channel (one per field)
channels=8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

load() { cut -d' ' -f1-3 /proc/loadavg; }
value() { sed -n "s/^$1=//p" "$2" | head -1; }
# CPU seconds (user + system) of the command's whole process, from /usr/bin/time's wait4.
cpu_of() { awk '/^cpu / { print $2 + $3 }' "$1"; }
# Sets t to the CPU clock ticks (user + system) of a running process so far; empty once it has
# ended. A process already gone is tested for first, so the only error kept quiet is one that ends
# between the test and the read (a redirection's error comes before a 2>/dev/null after it, so the
# read is grouped). No fork: the window's sampling calls it every 0.1 s.
proc_ticks() {
  local -a stat
  t=
  [ -n "$1" ] && [ -r "/proc/$1/stat" ] && { read -r -a stat < "/proc/$1/stat"; } 2>/dev/null && t=$((stat[13] + stat[14]))
  return 0
}
ticks() { local t; proc_ticks "$1"; [ -z "$t" ] || echo "$t"; }
hz=$(getconf CLK_TCK)

echo "load_before=$(load)"

# One turn of the library (turn number): a whole process, start-up, warm-up and its steady window
# (capture_host's own window, from $lead s to $lead + $seconds s, whose pictures it counts); CPU
# of the window from /proc at its two ends, of the whole process from wait4. Prints "window-CPU
# window-pictures whole-CPU whole-pictures".
library_turn() {
  (cd "$bin" && VEXO_USBFLIB=libdevsim.so VEXO_DEVSIM=1x8 exec /usr/bin/time -f 'cpu %U %S' -o "$work/library_$1.time" \
    ./capture_host --d1 --seconds "$seconds" --warmup "$lead" > "$work/library_$1.out" 2>&1) &
  local timer=$! host t1 t2
  sleep "$lead"
  host=$(pgrep -P "$timer" || true)
  t1=$(ticks "$host")
  sleep "$seconds"
  t2=$(ticks "$host")
  wait "$timer" || true
  [ "$(value channels "$work/library_$1.out")" = "$channels" ] && [ -n "$t1" ] && [ -n "$t2" ] || {
    echo "capture_host did not run $channels channels:" >&2; head -c 400 "$work/library_$1.out" >&2; exit 1; }
  echo "$(awk -v c=$((t2 - t1)) -v hz="$hz" 'BEGIN { print c / hz }') $(value main_window_frames "$work/library_$1.out")" \
    "$(cpu_of "$work/library_$1.time") $(value main_video_frames "$work/library_$1.out")"
}

read -r lib_wc[1] lib_wf[1] lib_c[1] lib_f[1] < <(library_turn 1) || true
[ -n "${lib_f[1]:-}" ] || exit 1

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

main=$(value main_size "$work/library_1.out" | tr x :)
sub=$(value sub_size "$work/library_1.out" | tr x :)
qcif=$(value qcif_size "$work/library_1.out" | tr x :)
[ "$sub" = "$main" ] && sub_scale= || sub_scale=",scale=$sub:flags=bilinear"
every4th="select='not(mod(n\\,4))',setpts=N/25/TB"
graph="[0:v]yadif=1,scale=$main:flags=bilinear,format=yuv420p,setpts=N/25/TB,split=3[m][s0][q0];[s0]$every4th$sub_scale[s];[q0]$every4th,scale=$qcif:flags=neighbor[q]"
encode() {  # encode PROCESS &: one channel's work, timed into $work/ffmpeg_PROCESS.time
  local out="$work/out_$1"
  exec /usr/bin/time -f 'cpu %U %S' -o "$work/ffmpeg_$1.time" \
    ffmpeg -hide_banner -nostdin -loglevel error -y -threads 1 -filter_threads 1 -filter_complex_threads 1 \
    -progress "$work/progress_$1" -stats_period 0.05 \
    -f rawvideo -pix_fmt yuyv422 -s 352x576 -r 25 -stream_loop -1 -t $((pictures / 25)) -i "$work/frames.yuy2" -filter_complex "$graph" \
    -map '[m]' -c:v mpeg4 -b:v 2097152 -g 50 -bf 0 -threads 1 -r 25 -f m4v "${out}_m.m4v" \
    -map '[s]' -c:v mpeg4 -b:v 2097152 -g 6 -bf 0 -threads 1 -r 25 -f m4v "${out}_s.m4v" \
    -map '[q]' -c:v mpeg4 -b:v 2097152 -g 6 -bf 0 -threads 1 -r 25 -f m4v "${out}_q.m4v"
}
# window FROM TO NAME...: each process's CPU seconds and pictures over its own steady stretch,
# from its first sample at FROM pictures or more (its start-up behind it) to its last sample at TO
# or fewer (before it begins to stop), summed over the processes sampled at both ends, and their
# count ("- - 0" when none was). One window shared by all (from when every one has put out FROM to
# when the first has put out TO) shrank to nothing when the scheduler let one process run ahead of
# the others. Samples every 0.1 s until every process has ended, reading the progress files in one
# awk and /proc without a fork, so a process's count and CPU are read at nearly the same moment and
# the sampling takes little of the processes' CPU.
window() {
  local from=$1 to=$2; shift 2
  local -A pid t1 f1 t2 f2 now
  local name cpu=0 frames=0 counted=0 t running
  frames_now() {  # fills now[NAME] with each process's last reported picture count
    local file count
    now=()
    while read -r file count; do now[${file##*progress_}]=$count; done < <(
      awk -F= '/^frame=/ { f[FILENAME] = $2 } END { for (k in f) print k, f[k] }' "${@/#/$work/progress_}" 2>/dev/null)
  }
  for name in "$@"; do until [ -n "${pid[$name]:-}" ] || ! kill -0 "${timers[$name]}" 2>/dev/null; do
    pid[$name]=$(pgrep -P "${timers[$name]}" || true); [ -n "${pid[$name]}" ] || sleep 0.1; done; done
  while :; do
    running=0
    frames_now "$@"
    for name in "$@"; do
      proc_ticks "${pid[$name]:-}"
      [ -n "$t" ] && [ -n "${now[$name]:-}" ] || continue
      running=1
      if [ -z "${t1[$name]:-}" ]; then
        [ "${now[$name]}" -ge "$from" ] && t1[$name]=$t f1[$name]=${now[$name]}
      elif [ "${now[$name]}" -le "$to" ]; then
        t2[$name]=$t f2[$name]=${now[$name]}
      fi
    done
    [ "$running" = 1 ] || { for name in "$@"; do kill -0 "${pid[$name]:-0}" 2>/dev/null && running=1; done; }
    [ "$running" = 1 ] || break
    sleep 0.1
  done
  for name in "$@"; do
    [ -n "${t1[$name]:-}" ] && [ -n "${t2[$name]:-}" ] && [ "${f2[$name]}" -gt "${f1[$name]}" ] || continue
    cpu=$((cpu + t2[$name] - t1[$name])); frames=$((frames + f2[$name] - f1[$name])); counted=$((counted + 1))
  done
  [ "$counted" -gt 0 ] || { echo "- - 0"; return; }
  echo "$(awk -v c="$cpu" -v hz="$hz" 'BEGIN { print c / hz }') $frames $counted"
}
declare -A timers
for turn in $(seq 1 "$turns"); do
  if [ "$turn" != 1 ]; then
    read -r lib_wc[turn] lib_wf[turn] lib_c[turn] lib_f[turn] < <(library_turn "$turn") || true
    [ -n "${lib_f[turn]:-}" ] || exit 1
  fi
  rm -f "$work"/ffmpeg_*.time "$work"/progress_*
  for process in $(seq 1 "$channels"); do encode "$process" & timers[$process]=$!; done
  read -r side_wc[turn] side_wf[turn] side_n[turn] < <(window $((pictures * 2 / 10)) $((pictures * 2 * 9 / 10)) $(seq 1 "$channels")) || true
  wait
  [ "$(ls "$work"/ffmpeg_*.time | wc -l)" = "$channels" ]
  side_c[turn]=$(cat "$work"/ffmpeg_*.time | awk '/^cpu / { sum += $2 + $3; n++ } END { print sum / n }')
  lone_wc[turn]=0 lone_wf[turn]=0 lone_n[turn]=0 lone_c[turn]=0
  for run in $(seq 1 "$lone_runs"); do
    encode lone & timers[lone]=$!
    cpu= frames= counted=0  # a run whose window printed nothing must not count the last one's again
    read -r cpu frames counted < <(window $((pictures * 2 / 10)) $((pictures * 2 * 9 / 10)) lone) || true
    wait
    rm -f "$work/progress_lone"
    if [ "${counted:-0}" -gt 0 ]; then  # the runs' windows summed
      lone_wc[turn]=$(awk -v a="${lone_wc[turn]}" -v b="$cpu" 'BEGIN { print a + b }')
      lone_wf[turn]=$((lone_wf[turn] + frames)) lone_n[turn]=$((lone_n[turn] + 1))
    fi
    lone_c[turn]=$(awk -v a="${lone_c[turn]}" -v b="$(cpu_of "$work/ffmpeg_lone.time")" -v n="$lone_runs" 'BEGIN { print a + b / n }')
  done
  [ "${lone_n[turn]}" -gt 0 ] || lone_wc[turn]=- lone_wf[turn]=-
  echo "turn_$turn=library ${lib_wc[turn]} s over ${lib_wf[turn]} pictures; $channels side by side ${side_wc[turn]} s over ${side_wf[turn]} (${side_n[turn]} processes); lone ${lone_wc[turn]} s over ${lone_wf[turn]} (${lone_n[turn]} of $lone_runs runs)"
done

# Per turn: CPU ms per channel-second (50 main pictures; 25 frames of ffmpeg's input for the
# whole processes), then the medians.
awk -v turns="$turns" -v runs="$lone_runs" -v ps="$per_second" -v pictures="$pictures" -v channels="$channels" -v seconds="$seconds" \
  -v captured="$(value dump_pictures "$work/dump.out")" \
  -v lwc="${lib_wc[*]}" -v lwf="${lib_wf[*]}" -v lc="${lib_c[*]}" -v lf="${lib_f[*]}" \
  -v swc="${side_wc[*]}" -v swf="${side_wf[*]}" -v sc="${side_c[*]}" \
  -v owc="${lone_wc[*]}" -v owf="${lone_wf[*]}" -v oc="${lone_c[*]}" '
  function median(list,   v, n, i, j, t) {
    n = split(list, v, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
    return n ? v[int((n + 1) / 2)] : 0
  }
  function per(cpu, frames, rate,   c, f, n, i, out) {  # a list of ms per channel-second
    n = split(cpu, c, " "); split(frames, f, " "); out = ""
    for (i = 1; i <= n; i++) out = out (i > 1 ? " " : "") ((f[i] != "-" && f[i] > 0) ? c[i] * 1000 / (f[i] / rate) : 0)
    return out
  }
  function paired(a, b,   x, y, n, i, out) {  # a list of the ratios a / b, a turn each
    n = split(a, x, " "); split(b, y, " "); out = ""
    for (i = 1; i <= n; i++) { if (x[i] <= 0 || y[i] <= 0) return ""; out = out (i > 1 ? " " : "") x[i] / y[i] }
    return out
  }
  function whole(cpu, frames,   c, n, i, out) {
    n = split(cpu, c, " "); out = ""
    for (i = 1; i <= n; i++) out = out (i > 1 ? " " : "") c[i] * 1000 / (frames / 25)
    return out
  }
  BEGIN {
    sl = per(lwc, lwf, ps); ss = per(swc, swf, ps); so = per(owc, owf, ps)
    wl = per(lc, lf, ps); ws = whole(sc, pictures); wo = whole(oc, pictures)
    printf "turns=%d (library, then %d ffmpeg side by side, then one alone %d times in a row); ratios: the median of the ratios of each turn\nffmpeg_input=%d captured pictures read in a loop\n", turns, channels, runs, captured
    printf "steady_library_ms_per_channel_second_turns=%s\nsteady_side_by_side_ms_per_channel_second_turns=%s\nsteady_lone_ms_per_channel_second_turns=%s\n", sl, ss, so
    L = median(sl); S = median(ss); O = median(so)
    split(lwf, f, " "); low = f[1]; for (i in f) if (f[i] + 0 < low + 0) low = f[i]
    printf "library_main_pictures_in_window=%d of %d (the turn with the fewest)\n", low, channels * ps * seconds
    printf "steady_library_ms_per_channel_second=%.1f\nsteady_side_by_side_ms_per_channel_second=%.1f\nsteady_lone_ms_per_channel_second=%.1f\n", L, S, O
    r = paired(sl, ss); if (r != "") printf "steady_library_vs_side_by_side=%.2fx\n", median(r)
    r = paired(sl, so); if (r != "") printf "steady_library_vs_lone=%.2fx\n", median(r)
    WL = median(wl); WS = median(ws); WO = median(wo)
    printf "whole_library_ms_per_channel_second=%.1f\nwhole_side_by_side_ms_per_channel_second=%.1f\nwhole_lone_ms_per_channel_second=%.1f\n", WL, WS, WO
    printf "whole_library_vs_side_by_side=%.2fx\nwhole_library_vs_lone=%.2fx\n", median(paired(wl, ws)), median(paired(wl, wo))
    if (low < 0.98 * channels * ps * seconds)
      print "note=the library encoded fewer main pictures than it was sent (the machine did not keep up at real time): not comparable"
  }'
echo "steady_side_by_side_processes=${side_n[*]} of $channels per turn (those sampled at both ends of their window)"
echo "load_after=$(load)"
