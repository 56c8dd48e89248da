#!/usr/bin/env python3
"""HTTP server for the updater's tests, on a free loopback port.

Usage: http_peer.py ROOT LOG. Serves the files below ROOT (Python's own file handler) and a few
scripted answers. Prints "READY <port>" once it listens. Every request line is appended to LOG
with the client's port. Each line read from standard input releases the answers that stall;
the end of standard input ends the server.

Scripted paths (query values are decimal numbers):
  /go?to=URL                 302 to URL
  /loop                      302 to /loop, for ever
  /body?announce=N&send=M    Content-Length N, then M bytes of the pattern and the end of the
                             connection (M > N: more than announced, in one write)
  /stall?announce=N&send=M   Content-Length N and M bytes; the rest after a line on stdin
  /silent                    no answer until a line on stdin
  /nohttp                    a reply that is not HTTP
  /nolength?send=M           200 without Content-Length, M bytes, then the end
  /trickle?announce=N        Content-Length N, then one byte of the pattern for each line on stdin
  /trickle?head=1            the status line, then one byte of a header field for each line on
                             stdin, never the header's end
  /lower?to=URL              302 to URL with field names in odd case and a Content-Location
                             before the Location
  any path ending in ".slow"  Content-Length 1000 and 10 bytes; the rest after a line on stdin
"""
import http.server
import socketserver
import sys
import threading
import urllib.parse

ROOT, LOG = sys.argv[1], sys.argv[2]
release = threading.Condition()
released = 0
log_lock = threading.Lock()


def pattern(start, count):
    return bytes(((i * 7 + 3) & 0xFF) for i in range(start, start + count))


def wait_release(seen):
    with release:
        release.wait_for(lambda: released > seen)


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=ROOT, **kwargs)

    def log_message(self, *args):
        pass

    def answer(self, head, body=b""):
        self.close_connection = True
        try:
            self.wfile.write(head.encode() + body)
            self.wfile.flush()
        except OSError:
            pass

    def do_GET(self):
        with log_lock, open(LOG, "a") as log:
            log.write("%s %d\n" % (self.path, self.client_address[1]))
        url = urllib.parse.urlsplit(self.path)
        q = {k: v[0] for k, v in urllib.parse.parse_qs(url.query).items()}
        n = int(q.get("announce", 0))
        m = int(q.get("send", 0))
        if url.path == "/go":
            self.answer("HTTP/1.1 302 Found\r\nLocation: %s\r\nContent-Length: 0\r\n\r\n" % q["to"])
        elif url.path == "/loop":
            self.answer("HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n")
        elif url.path == "/body":
            self.answer("HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % n, pattern(0, m))
        elif url.path == "/stall" or url.path.endswith(".slow"):
            if url.path.endswith(".slow"):
                n, m = 1000, 10
            with release:
                seen = released
            self.answer("HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % n, pattern(0, m))
            wait_release(seen)
            try:
                self.wfile.write(pattern(m, n - m))
                self.wfile.flush()
            except OSError:
                pass
        elif url.path == "/trickle":
            with release:
                seen = released
            head = q.get("head") == "1"
            self.answer("HTTP/1.1 200 OK\r\n" if head else "HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % n)
            for i in range(1000 if head else n):
                wait_release(seen)
                seen += 1
                try:
                    self.wfile.write(b"X" if head else pattern(i, 1))
                    self.wfile.flush()
                except OSError:
                    break
        elif url.path == "/silent":
            with release:
                seen = released
            wait_release(seen)
            self.close_connection = True
        elif url.path == "/nohttp":
            self.answer("ICY 200 OK\r\nContent-Length: 10\r\n\r\n", pattern(0, 10))
        elif url.path == "/lower":
            self.answer("HTTP/1.1 302 Found\r\ncontent-location: /decoy\r\nlocation:%s \r\n"
                        "CONTENT-LENGTH: 0\r\n\r\n" % q["to"])
        elif url.path == "/nolength":
            self.answer("HTTP/1.1 200 OK\r\n\r\n", pattern(0, m))
        else:
            super().do_GET()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    global released
    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("READY %d" % server.server_address[1], flush=True)
    for _ in sys.stdin:
        with release:
            released += 1
            release.notify_all()
    with release:
        released += 1 << 30
        release.notify_all()
    server.shutdown()


main()
