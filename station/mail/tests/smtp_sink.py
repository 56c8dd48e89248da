#!/usr/bin/python3
# A real SMTP server for the alarm mail tests: aiosmtpd on a free loopback port, AUTH LOGIN
# without TLS for one account, every accepted message written whole to the output folder.
#
# Usage: smtp_sink.py OUTDIR LOGIN PASSWORD
# Prints "READY <port>" once it accepts connections and runs until its standard input closes.
# Files in OUTDIR: NNN.eml (the message as received), NNN.env (MAIL FROM, then each RCPT TO, one
# a line) and auth.log (one "mechanism login password" line per AUTH attempt).
import os
import random
import socket
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

outdir, login, password = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode()


def write_whole(path, data):
    with open(path + ".part", "wb") as f:
        f.write(data)
    os.rename(path + ".part", path)


class Sink:
    def __init__(self):
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(outdir, "%03d" % self.count)
        lines = [envelope.mail_from] + list(envelope.rcpt_tos)
        write_whole(base + ".env", ("\n".join(lines) + "\n").encode())
        write_whole(base + ".eml", envelope.original_content)
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword)
    with open(os.path.join(outdir, "auth.log"), "ab") as f:
        if ok:
            f.write(mechanism.encode() + b" " + auth_data.login + b" " + auth_data.password + b"\n")
        else:
            f.write(mechanism.encode() + b" ? ?\n")
    ok = ok and mechanism == "LOGIN" and auth_data.login == login and auth_data.password == password
    return AuthResult(success=ok)


def free_fixed_port(rng):
    # The controller is told its port before it binds. A port below the system's ephemeral range
    # is never handed out to another program's connection or port-0 bind in the meantime.
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            low = int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        low = 32768
    while True:
        port = rng.randint(10000, max(10001, low - 1))
        probe = socket.socket()
        try:
            probe.bind(("0.0.0.0", port))
            return port
        except OSError:
            pass
        finally:
            probe.close()


# A generous start-up wait (the library's own is five seconds, short on a busy machine), and another
# port when the chosen one was taken all the same.
rng = random.SystemRandom()
for attempt in range(20):
    port = free_fixed_port(rng)
    controller = Controller(Sink(), hostname="127.0.0.1", port=port, authenticator=authenticator,
                            auth_required=True, auth_require_tls=False, ready_timeout=60)
    try:
        controller.start()
        break
    except OSError:
        if attempt == 19:
            raise
print("READY %d" % port, flush=True)
sys.stdin.read()
controller.stop()
