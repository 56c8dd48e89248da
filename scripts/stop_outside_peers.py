#!/usr/bin/python3
"""Outside servers that hold the station's exchanges, for scripts/p2p_outside.sh stop (run inside
its network namespace).

stop_outside_peers.py T0 KIND@ADDRESS:PORT ...
  silent   takes each connection and never reads, answers or closes it
  login    the central server that accepts the station's login: every request gets a 48-byte
           "DNSD" reply with status 1, then the connection closes
  trickle  sends one byte a second on each connection and never anything more
Each connection is noted as "<kind> <address>:<port>: connection <n>", with the seconds since T0
(a time.time() value).
"""
import socket
import struct
import sys
import threading
import time

t0 = float(sys.argv[1])
lock = threading.Lock()
held = []


def note(text):
    with lock:
        print("%6.1f %s" % (time.time() - t0, text), flush=True)


# A login reply: "DNSD", two zero bytes, status 1, station key 7, station id 8, 32 bytes of text.
LOGIN_OK = b"DNSD\0\0" + struct.pack("<HII", 1, 7, 8) + bytes(32)
assert len(LOGIN_OK) == 48


def serve(kind, conn):
    if kind == "login":
        conn.settimeout(5)
        try:
            conn.recv(4096)
            conn.sendall(LOGIN_OK)
        except OSError:
            pass
        conn.close()
    elif kind == "trickle":
        while True:
            try:
                conn.send(b"\1")
            except OSError:
                break
            time.sleep(1)
    else:
        with lock:
            held.append(conn)  # read nothing, answer nothing, close nothing


def listen(kind, address, port):
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((address, port))
    listener.listen(64)
    count = 0
    while True:
        conn, _ = listener.accept()
        count += 1
        note("%s %s:%d: connection %d" % (kind, address, port, count))
        threading.Thread(target=serve, args=(kind, conn), daemon=True).start()


for peer in sys.argv[2:]:
    kind, where = peer.split("@")
    address, port = where.rsplit(":", 1)
    threading.Thread(target=listen, args=(kind, address, int(port)), daemon=True).start()
note("ready")
while True:
    time.sleep(1)
