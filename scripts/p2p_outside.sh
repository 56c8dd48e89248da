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
#   scripts/p2p_outside.sh stop <central|upnp|broker|mail|all|all-upnp> [runs]   SIGTERM while
#       outside servers hold the station's exchanges (scripts/stop_outside_peers.py), 2 s after
#       each has its connection, and the time to the end; runs times (1), each in a namespace of
#       its own. central: a central server that never answers the login; upnp: one that accepts
#       it and a gateway (192.168.1.1:1900, the mapping's default) that never answers; broker:
#       that central server and a P2P broker sending a byte a second; mail: the dribbling mail
#       server of the mail mode (channel 1 lost from 8 s on); all: the silent central server, the
#       broker, the mail server and a silent web server (online check) at once; all-upnp: the
#       same with the accepting central server and the silent gateway
#
# Environment: WORK (default /tmp/p2p-outside), XDISPLAY (default :99), PEERS (default
# build/bin/p2p_outside_peers).
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
if [ "$1" = stop ] && [ "${3:-1}" -gt 1 ]; then
  for run in $(seq "$3"); do echo "run $run"; bash "$0" stop "$2" 1; done
  exit
fi
if [ -z "${P2P_OUTSIDE_NS:-}" ]; then
  exec env P2P_OUTSIDE_NS=1 unshare -rn bash "$0" "$@"
fi
mode=$1
W=${WORK:-/tmp/p2p-outside}/$mode; XD=${XDISPLAY:-:99}; PEERS=${PEERS:-$here/build/bin/p2p_outside_peers}
ip link set lo up
rm -rf "$W"; mkdir -p "$W/run" "$W/rec" "$W/out"
cp -a "$here/build-release/bin" "$W/prog"
[ -x "$W/prog/castora" ] || { echo "no station in build-release/bin: cmake --build build-release first"; exit 1; }
printf '%s/\n' "$W/rec" >"$W/prog/recordfolders.txt"
cd "$W"
"$PEERS" config "$W/prog" $([ "$mode" = mail ] && echo mail; [ "$mode" = stop ] && echo stop) || { echo "settings not written"; exit 1; }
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
  stop)
    case $2 in
      central) peers="silent@127.0.0.2:9000" ;;
      upnp) peers="login@127.0.0.2:9000 silent@192.168.1.1:1900" ;;
      broker) peers="login@127.0.0.2:9000 trickle@127.0.0.3:9000" ;;
      mail) peers="" ;;
      all) peers="silent@127.0.0.2:9000 trickle@127.0.0.3:9000 silent@127.0.0.4:80" ;;
      all-upnp) peers="login@127.0.0.2:9000 silent@192.168.1.1:1900 trickle@127.0.0.3:9000 silent@127.0.0.4:80" ;;
      *) echo "unknown peers $2"; exit 2 ;;
    esac
    ip addr add 192.168.1.1/32 dev lo
    printf 'central_host=127.0.0.2\ncentral_port=9000\np2p_host=127.0.0.3\np2p_port=9000\nweb_host=127.0.0.4\nweb_port=80\n' \
      >"$W/prog/servers.conf"
    chmod 600 "$W/prog/servers.conf"
    export VEXO_DEVSIM=1x4:pal
    /usr/bin/python3 "$here/scripts/stop_outside_peers.py" "$T0" $peers >"$W/peers.log" 2>&1 & PEERPID=$!
    wanted=$(for p in $peers; do [ "${p%@*}" = login ] || echo "${p#*@}: connection"; done)
    case $2 in mail|all*)
      export VEXO_DEVSIM_LOSS=1@8
      /usr/bin/python3 "$here/scripts/p2p_outside_mail.py" dribble "$T0" >>"$W/peers.log" 2>&1 & DPID=$!
      wanted="$wanted"$'\n'"dribble: connection" ;;
    esac
    until grep -q ready "$W/peers.log"; do sleep 0.2; done
    station
    missing() { local w; while read -r w; do [ -z "$w" ] || grep -q "$w" "$W/peers.log" || return 0; done <<<"$wanted"; return 1; }
    while missing && [ "$(seconds)" -lt 90 ]; do sleep 0.2; done
    sleep 2
    term "$2 ($(grep -c ": connection" "$W/peers.log") connections held at $(seconds) s)"
    kill $PEERPID ${DPID:-}; wait $PEERPID ${DPID:-} 2>/dev/null
    grep -av "warn" "$W/peers.log" | sed 's/^/  /' ;;
esac
kill $XPID; wait $XPID 2>/dev/null
