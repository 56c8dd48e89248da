#!/usr/bin/env bash
# Checks from outside against the optimised station (build-release/bin copied to a work folder, on
# the device simulator, under a private Xvfb), each in a network namespace of its own (unshare -rn,
# loopback only). The peers are p2p_outside_peers (built with the tests) and, for mail, Python.
#
#   scripts/p2p_outside.sh flood <connections> <addresses> [rounds]   wrong logins through the P2P
#       direct road (from 127.0.0.1, or from 127.0.1.1 on over <addresses> addresses), in rounds
#       60 s apart; the station's resident memory before, during and for 60 s after each; then
#       SIGTERM and the time to the end
#   scripts/p2p_outside.sh admit <flood|idle|spread> [tries]   the right login (admin, a new station's
#       empty password) through the P2P direct road every 8 s from a fresh address, tries times (10),
#       beside wrong logins from 100 addresses x 3 at once (flood) or 80 idle connections from 4
#       addresses (idle) or from 80 addresses, one each (spread), reopened within the 60 s
#       first-request limit; accepted of tried, then SIGTERM
#   scripts/p2p_outside.sh hostile <hostile_peers.py arguments>   scripts/hostile_peers.py against
#       the station (its --pid given), with one record of CH01 listed for today so that a search
#       finds it (status 0) and a refusal (status 6) tells
#   scripts/p2p_outside.sh broker <silent|trickle>   a P2P broker that says nothing, or a byte a
#       second; SIGTERM after three of its exchanges and the time to the end
#   scripts/p2p_outside.sh mail   video-loss mails on channel 1 (devsim losses at 20 s, 100 s and
#       160 s): a mail server on 127.0.0.1:25 that sends its greeting a byte every 2 s and never
#       ends it, then aiosmtpd for the second mail, then the dribbling server again and SIGTERM
#
# Environment: WORK (default /tmp/p2p-outside), XDISPLAY (default :99), PEERS (default
# build/bin/p2p_outside_peers).
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${P2P_OUTSIDE_NS:-}" ]; then
  exec env P2P_OUTSIDE_NS=1 unshare -rn bash "$0" "$@"
fi
mode=$1
W=${WORK:-/tmp/p2p-outside}/$mode; XD=${XDISPLAY:-:99}; PEERS=${PEERS:-$here/build/bin/p2p_outside_peers}
ip link set lo up
rm -rf "$W"; mkdir -p "$W/run" "$W/rec" "$W/out"
cp -a "$here/build-release/bin" "$W/prog"
printf '%s/\n' "$W/rec" >"$W/prog/recordfolders.txt"
cd "$W"
"$PEERS" config "$W/prog" $([ "$mode" = mail ] && echo mail) || { echo "settings not written"; exit 1; }
export VEXO_DEBUG_STDERR=1 XDG_RUNTIME_DIR=$W/run VEXO_USBFLIB=libdevsim.so
while [ -e "/tmp/.X${XD#:}-lock" ]; do sleep 0.5; done
Xvfb "$XD" -screen 0 1280x1024x24 >/dev/null 2>&1 & XPID=$!
while [ ! -e "/tmp/.X11-unix/X${XD#:}" ]; do sleep 0.2; done
T0=$(date +%s.%N)
since() { echo "$(date +%s.%N) - $1" | bc; }
seconds() { local e; e=$(since "$T0"); e=${e%.*}; echo "${e:-0}"; }
servers() {
  while [ ! -s ports.txt ]; do sleep 0.2; done
  read -r C B <ports.txt
  printf 'central_host=127.0.0.1\ncentral_port=%s\np2p_host=127.0.0.1\np2p_port=%s\n' "$C" "$B" >"$W/prog/servers.conf"
  chmod 600 "$W/prog/servers.conf"
}
station() { DISPLAY=$XD "$W/prog/castora" >"$W/station.log" 2>&1 & SPID=$!; echo $SPID >"$W/pid.txt"; }
term() {
  kill -TERM "$SPID"; local t=$(date +%s.%N)
  wait "$SPID"; echo "$1: the station ended $(since "$t") s after SIGTERM"
}
case $mode in
  flood)
    "$PEERS" flood "$W/pid.txt" "$2" "$3" "${4:-1}" >"$W/peers.log" 2>&1 & HPID=$!
    servers; station
    wait $HPID; cat "$W/peers.log"
    term "flood of $2 from $3 address(es)" ;;
  hostile)
    servers() { :; }
    station
    until grep -aq "TCP server start ( port : 9602 )" "$W/station.log" && [ -s "$W/prog/sysCap.db" ]; do sleep 0.5; done
    sleep 3
    sqlite3 "$W/prog/sysCap.db" "INSERT INTO REC_TABLE VALUES('01CH.avi',0,'$W/rec/01CH.avi',datetime('now','localtime'),datetime('now','localtime'))" ||
      echo "no record listed"
    shift
    python3 "$here/scripts/hostile_peers.py" --pid "$SPID" "$@"; echo "hostile_peers.py: exit $?"
    term "hostile peers" ;;
  admit)
    "$PEERS" admit "$W/pid.txt" "$2" "${3:-10}" >"$W/peers.log" 2>&1 & HPID=$!
    servers; station
    wait $HPID; cat "$W/peers.log"
    echo "station log: direct connections displaced $(grep -ac "P2P direct.*makes room" "$W/station.log"), refused $(grep -ac "P2P direct.*refused" "$W/station.log")"
    term "right logins beside $2" ;;
  broker)
    "$PEERS" brokers "$2" >"$W/peers.log" 2>&1 & HPID=$!
    servers; station
    while [ "$(grep -c "broker connection" "$W/peers.log")" -lt 3 ] && kill -0 "$SPID"; do sleep 0.5; done
    sleep 4
    term "$2 broker, $(grep -c 'broker connection' "$W/peers.log") broker connections in $(since "$T0") s"
    kill $HPID ;;
  mail)
    export VEXO_DEVSIM_LOSS=1@20-30,1@100-110,1@160
    py=/usr/bin/python3
    $py "$here/scripts/p2p_outside_mail.py" dribble "$T0" >>"$W/peers.log" 2>&1 & DPID=$!
    station
    until grep -q "gave up" "$W/peers.log" || [ "$(seconds)" -gt 170 ]; do sleep 0.5; done
    kill $DPID; wait $DPID 2>/dev/null
    $py "$here/scripts/p2p_outside_mail.py" sink "$T0" "$W/out" >>"$W/peers.log" 2>&1 & SINKPID=$!
    until grep -q "sink: message 1" "$W/peers.log" || [ "$(seconds)" -gt 260 ]; do sleep 0.5; done
    kill $SINKPID; wait $SINKPID 2>/dev/null
    $py "$here/scripts/p2p_outside_mail.py" dribble "$T0" >>"$W/peers.log" 2>&1 & DPID=$!
    until [ "$(grep -c "dribble: connection" "$W/peers.log")" -ge 2 ] || [ "$(seconds)" -gt 330 ]; do sleep 0.5; done
    sleep 5
    term "mail held by a dribbling server" >>"$W/peers.log"
    kill $DPID
    grep -v "warn\|auth_require\|login_data" "$W/peers.log"; grep -a "SMTP" "$W/station.log" ;;
esac
kill $XPID; wait $XPID 2>/dev/null
