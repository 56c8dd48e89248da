#!/usr/bin/python3
"""Mail servers on 127.0.0.1:25 for scripts/p2p_outside.sh mail (run inside its namespace).

dribble T0: sends "220 " and then one byte every 2 s, never a line end; notes each connection and
when the client gives up. sink T0 OUTDIR: aiosmtpd taking AUTH LOGIN bob/s3cret-pw, each message
written to OUTDIR. T0 is the start time the notes count from.
"""
import os
import socket
import sys
import threading
import time

mode, t0 = sys.argv[1], float(sys.argv[2])


def note(text):
    print("%6.1f %s" % (time.time() - t0, text), flush=True)


def dribble(conn):
    start = time.time()
    note("dribble: connection")
    text = b"220 " + b"s" * 100000
    conn.settimeout(2.0)
    for i in range(len(text)):
        try:
            conn.send(text[i:i + 1])
            if conn.recv(1) == b"":
                break
        except socket.timeout:
            continue
        except OSError:
            break
    note("dribble: client gave up after %.1f s" % (time.time() - start))
    conn.close()


if mode == "dribble":
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 25))
    listener.listen(8)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=dribble, args=(conn,), daemon=True).start()
else:
    from aiosmtpd.controller import Controller
    from aiosmtpd.smtp import AuthResult, LoginPassword
    outdir = sys.argv[3]

    class Sink:
        count = 0

        async def handle_DATA(self, server, session, envelope):
            Sink.count += 1
            with open(os.path.join(outdir, "%03d.eml" % Sink.count), "wb") as f:
                f.write(envelope.original_content)
            note("sink: message %d from %s" % (Sink.count, envelope.mail_from))
            return "250 OK"

    def auth(server, session, envelope, mechanism, data):
        ok = isinstance(data, LoginPassword) and data.login == b"bob" and data.password == b"s3cret-pw"
        return AuthResult(success=ok)

    controller = Controller(Sink(), hostname="127.0.0.1", port=25, authenticator=auth, auth_required=True,
                            auth_require_tls=False)
    controller.start()
    note("sink: ready")
    while True:
        time.sleep(1)
