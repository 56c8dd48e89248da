#!/usr/bin/env python3
"""Hostile peers against a running station, from many loopback addresses.

--scenario plays (the default): from each of 127.0.0.2 to 127.0.0.10 it holds 32 connections to
the playback port that each ask to play a recorded file and never read a byte (small receive
buffer), reopening any the station drops for --seconds; then it holds what is left, no longer
reopening, for --hold seconds and measures how long after its last progress (the last byte that
reached our side) the station closes each. Meanwhile, from 127.0.0.11, it sends a search every
second and, from 127.0.0.12, logs in and opens a live stream every ten seconds. Needs a station
that has records of the channel asked for today.

--scenario logins: from each of 250 addresses (127.0.1.1 to 127.0.1.250) two connections log in
with a wrong password on the live port, over and over, for --seconds (--guessers 9x32: nine
addresses with 32 connections each). Meanwhile the right password logs in every 1.25 s, each time
from an address never used before (127.0.9.x), and opens the channel every 2.5 s from 127.0.0.13.
With --viewer N a viewer on 127.0.0.14 opens channels 0 to N-1 before the flood and reads them
to its end; a stream the station ends counts as a failure.

--scenario silent: from each of N addresses (127.0.4.1 on, --silent NxK) K connections to the live
port (--port live) or the playback port (--port playback) that never send a byte, each reopened
0.2 s after the station closes it, for --seconds. Meanwhile every 1.25 s, from an address never
used before (127.0.9.x), the right password logs in (live) or a search of today's records of the
channel goes out (playback; status 0 is an answer, status 6 the refusal of a full server). Exit 1
when fewer than 4 in 5 were answered.

--scenario web: 64 connections from nine addresses (127.0.0.2 to .10) send a web request's header
a byte every 5 s and reconnect at once when the station closes them, for --seconds; meanwhile
127.0.0.12 asks for the page every second.

With --pid it samples the station's memory, threads and processor time. Ends with a summary;
exit 1 when a viewer failed (logins: when fewer than 4 in 5 right logins were accepted or a
--viewer stream was cut; web: when
a page took a second or more).

    python3 scripts/hostile_peers.py --pid <castora pid> [--seconds 70] [--hold 75] [--channel 0]
    python3 scripts/hostile_peers.py --scenario logins --pid <castora pid> [--seconds 40] [--guessers 250x2]
    python3 scripts/hostile_peers.py --scenario web --pid <castora pid> [--seconds 40] [--web-port 8080]
    python3 scripts/hostile_peers.py --scenario silent --pid <castora pid> [--silent 270x1] [--port playback]

With --burst ROUNDS it plays a burst instead: each round opens the 9 x 32 plays at once (every
request sent as soon as its connection stands), while from 127.0.0.11 a search and from
127.0.0.12 a login go out at the burst's start and then every 0.1 s and 0.25 s (or at once after
a slower answer), each timed, for --burst-seconds; then it closes the plays and waits until the station let go of them. With
--forbidden the plays ask for a path nobody may play (the station refuses each at once), the
figure to compare with. Exit 1 when a search or a login failed or took a second or more.

    python3 scripts/hostile_peers.py --pid <castora pid> --burst 5 [--burst-seconds 8] [--forbidden] [--record 1]
"""
import argparse
import datetime
import os
import select
import socket
import struct
import sys
import threading
import time

FLOOD_ADDRESSES = ["127.0.0.%d" % n for n in range(2, 11)]
SEARCH_ADDRESS = "127.0.0.11"
LIVE_ADDRESS = "127.0.0.12"
VIEWER_ADDRESS = "127.0.0.14"
PER_ADDRESS = 32

JPRD_SEARCH, JPRD_PLAY = 5, 7
JPNM_OPEN, JPNM_LOGIN = 1, 5
FORBIDDEN_PATH = "/etc/passwd"


def text(value, size):
    raw = value.encode()[: size - 1]
    return raw + b"\0" * (size - len(raw))


def jprd_request(command, channel=0, start="", end="", start_frame=0):
    head = b"JPRD" + struct.pack("<III", channel, command, start_frame) + b"\0" * 64
    return head + text(start, 128) + text(end, 128)


def jpnm_request(code, channel=0, selector=0, user="", password=""):
    return b"JPNM" + bytes([code, 1, 0, 0]) + struct.pack("<II", selector, channel) + text(user, 64) + text(password, 64)


def connect_from(source, station, port, timeout, rcvbuf=None):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if rcvbuf:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    s.bind((source, 0))
    s.settimeout(timeout)
    s.connect((station, port))
    return s


def read_exactly(s, count):
    data = b""
    while len(data) < count:
        more = s.recv(count - len(data))
        if not more:
            raise ConnectionError("closed after %d of %d bytes" % (len(data), count))
        data += more
    return data


def search(station, port, channel, day):
    """(status, [paths]) of a search of the day's records, from the search address."""
    start, end = day.strftime("%Y%m%d000000"), (day + datetime.timedelta(days=1)).strftime("%Y%m%d000000")
    with connect_from(SEARCH_ADDRESS, station, port, 10) as s:
        s.sendall(jprd_request(JPRD_SEARCH, channel, start, end))
        magic, status, _, _ = struct.unpack("<4sIII", read_exactly(s, 16))
        paths = []
        if magic == b"JPRD" and status == 0:
            while True:
                try:
                    entry = read_exactly(s, 156)
                except ConnectionError:
                    break
                paths.append(entry[8:136].split(b"\0")[0].decode(errors="replace"))
        return status, paths


def login(station, port, user, password):
    """Logs in from the live address; raises when refused."""
    with connect_from(LIVE_ADDRESS, station, port, 10) as s:
        s.sendall(jpnm_request(JPNM_LOGIN, user=user, password=password))
        reply = read_exactly(s, 144)
        if reply[:4] != b"JPNM" or reply[4] != 6:
            raise ConnectionError("login refused (status %d)" % reply[4])


def live_viewer(station, port, channel, user, password):
    """Seconds a fresh viewer takes to log in and open the channel, and then to get a frame piece."""
    began = time.monotonic()
    login(station, port, user, password)
    with connect_from(LIVE_ADDRESS, station, port, 10) as s:
        s.sendall(jpnm_request(JPNM_OPEN, channel, 1, user, password))
        reply = read_exactly(s, 144)
        if reply[:4] != b"JPNM" or reply[4] != 6:
            raise ConnectionError("open refused (status %d)" % reply[4])
        opened = time.monotonic()
        if read_exactly(s, 12)[:4] != b"TCPD":
            raise ConnectionError("no frame piece")
    return opened - began, time.monotonic() - opened


def station_sample(pid):
    fields = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            fields[key] = value.split()
    return int(fields["VmRSS"][0]) // 1024, int(fields["Threads"][0])


def endpoint(text):
    address, port = text.split(":")
    return socket.inet_ntoa(struct.pack("<I", int(address, 16))), int(port, 16)


def station_queued(port):
    """Bytes the station's connections on the port hold in the kernel, not yet acknowledged."""
    queued = 0
    with open("/proc/net/tcp") as f:
        next(f)
        for line in f:
            parts = line.split()
            if endpoint(parts[1])[1] == port:
                queued += int(parts[4].split(":")[0], 16)
    return queued


def loopback_connections(port):
    """The station's established connections on the port (by peer end), and the bytes waiting
    unread in each peer end's receive buffer (by local end)."""
    held, unread = set(), {}
    with open("/proc/net/tcp") as f:
        next(f)
        for line in f:
            parts = line.split()
            local, remote, state = endpoint(parts[1]), endpoint(parts[2]), parts[3]
            if state == "01" and local[1] == port:
                held.add(remote)
            elif remote[1] == port:
                unread[local] = int(parts[4].split(":")[1], 16)
    return held, unread


class Play:
    def __init__(self, sock, opened):
        self.sock, self.name = sock, sock.getsockname()
        self.sent = self.seen = False  # request sent; connection seen held by the station
        self.unread, self.progress = 0, opened  # bytes waiting unread, when that last grew


class UnreadPlays:
    """The 9 x 32 plays that are never read."""

    def __init__(self, station, port, request):
        self.station, self.port, self.request = station, port, request
        self.poll = select.poll()
        self.plays = {}  # by file descriptor
        self.opened = self.dropped = 0
        self.reopen = True
        self.held = set()
        self.stalled = []  # seconds from a held play's last progress to its end, once no longer reopened

    def open_one(self, source):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 2048)
        s.bind((source, 0))
        s.setblocking(False)
        try:
            s.connect((self.station, self.port))
        except BlockingIOError:
            pass
        self.plays[s.fileno()] = Play(s, time.monotonic())
        self.poll.register(s, select.POLLOUT | select.POLLRDHUP | select.POLLERR | select.POLLHUP)
        self.opened += 1

    def fill(self):
        count = {a: 0 for a in FLOOD_ADDRESSES}
        for play in self.plays.values():
            count[play.name[0]] += 1
        for address, held in count.items():
            for _ in range(PER_ADDRESS - held):
                self.open_one(address)

    def drop(self, fd, now):
        play = self.plays.pop(fd)
        self.poll.unregister(fd)
        play.sock.close()
        self.dropped += 1
        if not self.reopen and play.seen:
            self.stalled.append(now - play.progress)

    def step(self, wait_ms):
        for fd, events in self.poll.poll(wait_ms):
            play = self.plays.get(fd)
            if play is None:
                continue
            if events & (select.POLLRDHUP | select.POLLERR | select.POLLHUP):
                self.drop(fd, time.monotonic())
            elif events & select.POLLOUT and not play.sent:
                try:
                    play.sock.send(self.request)  # 336 bytes: fits the send buffer at once
                    play.sent = True
                    self.poll.modify(fd, select.POLLRDHUP | select.POLLERR | select.POLLHUP)
                except OSError:
                    self.drop(fd, time.monotonic())
        # The station may close a play whose data never drained without our side hearing of it
        # (its FIN waits behind the unread data): gone from the station's list means dropped.
        now = time.monotonic()
        self.held, unread = loopback_connections(self.port)
        for fd, play in list(self.plays.items()):
            if play.name in self.held:
                play.seen = True
                if unread.get(play.name, 0) != play.unread:
                    play.unread, play.progress = unread.get(play.name, 0), now
            elif play.seen:
                self.drop(fd, now)
        if self.reopen:
            self.fill()


class Viewers:
    """Searches from one fresh address and live viewers from another, with their figures."""

    def __init__(self, args):
        self.args = args
        self.searches = self.answered = self.lives = self.live_ok = 0
        self.slowest_search = self.slowest_open = self.slowest_frame = 0.0

    def search(self, elapsed):
        self.searches += 1
        t0 = time.monotonic()
        try:
            search(self.args.station, self.args.play_port, self.args.channel, datetime.date.today())
            self.answered += 1
            self.slowest_search = max(self.slowest_search, time.monotonic() - t0)
        except OSError as error:
            print("%5.1f s: search failed: %s" % (elapsed, error))

    def live(self, elapsed):
        self.lives += 1
        try:
            opened, frame = live_viewer(self.args.station, self.args.live_port, self.args.channel, self.args.user,
                                        self.args.password)
            self.live_ok += 1
            self.slowest_open = max(self.slowest_open, opened)
            self.slowest_frame = max(self.slowest_frame, frame)
        except OSError as error:
            print("%5.1f s: live viewer failed: %s" % (elapsed, error))



def station_cpu_seconds(pid):
    """User and system processor seconds the station has used so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Sampler:
    """The station's peak memory and threads, and its processor use over a run (with --pid)."""

    def __init__(self, pid):
        self.pid = pid
        self.peak_rss = self.peak_threads = 0
        if pid:
            self.cpu0, self.t0 = station_cpu_seconds(pid), time.monotonic()
            print("station before: %d MiB resident, %d threads" % station_sample(pid))

    def sample(self):
        if self.pid:
            rss, threads = station_sample(self.pid)
            self.peak_rss, self.peak_threads = max(self.peak_rss, rss), max(self.peak_threads, threads)

    def summary(self):
        if self.pid:
            cpu = 100 * (station_cpu_seconds(self.pid) - self.cpu0) / (time.monotonic() - self.t0)
            print("station: %.0f %% of a core on average over the run; peak %d MiB resident, %d threads; now %d MiB, "
                  "%d threads" % ((cpu, self.peak_rss, self.peak_threads) + station_sample(self.pid)))


def jpnm_exchange(source, station, port, request, timeout=10):
    """Sends one request from source and reads the 144-byte reply: (status, seconds), status None
    when the station closed without a reply."""
    began = time.monotonic()
    try:
        with connect_from(source, station, port, timeout) as s:
            s.sendall(request)
            reply = read_exactly(s, 144)
            return reply[4], time.monotonic() - began
    except OSError:
        return None, time.monotonic() - began


def logins_scenario(args, sampler):
    """Wrong passwords from 250 addresses x 2; right logins from fresh addresses, opens from one."""
    stop = threading.Event()
    count, per_address = (int(n) for n in args.guessers.split("x"))
    flood_addresses = ["127.0.%d.%d" % (1 + (n - 1) // 250, 1 + (n - 1) % 250) for n in range(1, count + 1)]
    counts = {"replies": 0, "closed": 0}
    lock = threading.Lock()

    def guesser(source):
        wrong = jpnm_request(JPNM_LOGIN, user=args.user, password=args.password + "wrong")
        while not stop.is_set():
            status, _ = jpnm_exchange(source, args.station, args.live_port, wrong)
            with lock:
                counts["replies" if status is not None else "closed"] += 1

    right_logins, opens = [], []

    def admin():
        n = 0
        next_at = time.monotonic()
        while not stop.is_set():
            n += 1
            status, took = jpnm_exchange("127.0.9.%d" % n, args.station, args.live_port,
                                         jpnm_request(JPNM_LOGIN, user=args.user, password=args.password))
            right_logins.append((status == 6, took, status))
            next_at += 1.25
            stop.wait(max(0, next_at - time.monotonic()))

    def opener():
        next_at = time.monotonic()
        while not stop.is_set():
            status, took = jpnm_exchange("127.0.0.13", args.station, args.live_port,
                                         jpnm_request(JPNM_OPEN, args.channel, 1, args.user, args.password))
            opens.append((status == 6, took, status))
            next_at += 2.5
            stop.wait(max(0, next_at - time.monotonic()))

    # A logged-in viewer reading channels 0 to --viewer - 1 from one address, opened before the
    # flood and read throughout: any stream the station ends counts as cut.
    viewer_bytes = [0] * args.viewer
    viewer_cuts = []

    def viewer(channel, opened):
        try:
            s = connect_from(VIEWER_ADDRESS, args.station, args.live_port, 10)
            s.sendall(jpnm_request(JPNM_OPEN, channel, 1, args.user, args.password))
            reply = read_exactly(s, 144)
            opened.set()
            if reply[4] != 6:
                viewer_cuts.append("CH%02d open refused (status %d)" % (channel + 1, reply[4]))
                return
            while not stop.is_set():
                data = s.recv(65536)
                if not data:
                    viewer_cuts.append("CH%02d closed by the station" % (channel + 1))
                    return
                viewer_bytes[channel] += len(data)
            s.close()
        except OSError as error:
            opened.set()
            viewer_cuts.append("CH%02d: %s" % (channel + 1, error))

    viewers = []
    for channel in range(args.viewer):
        opened = threading.Event()
        viewers.append(threading.Thread(target=viewer, args=(channel, opened), daemon=True))
        viewers[-1].start()
        opened.wait(15)

    threads = [threading.Thread(target=guesser, args=(a,), daemon=True) for a in flood_addresses
               for _ in range(per_address)]
    for t in threads:
        t.start()
    time.sleep(1)  # the flood stands before the first right login
    helpers = [threading.Thread(target=admin, daemon=True), threading.Thread(target=opener, daemon=True)]
    for t in helpers:
        t.start()
    began = time.monotonic()
    while time.monotonic() - began < args.seconds:
        time.sleep(1)
        sampler.sample()
        if int(time.monotonic() - began) % 10 == 0:
            with lock:
                print("%5.1f s: %d wrong-password replies, %d closed without one; right logins %d of %d" %
                      (time.monotonic() - began, counts["replies"], counts["closed"],
                       sum(ok for ok, _, _ in right_logins), len(right_logins)), flush=True)
    stop.set()
    for t in helpers + viewers:
        t.join()

    def line(name, results):
        ok = [took for accepted, took, _ in results if accepted]
        refused = [status for accepted, _, status in results if not accepted]
        text = "%s: %d of %d accepted" % (name, len(ok), len(results))
        if ok:
            text += " (median %.2f s, slowest %.2f s)" % (sorted(ok)[len(ok) // 2], max(ok))
        if refused:
            text += "; refused with status %s" % sorted(set(refused), key=str)
        print(text)
        return len(ok), len(results)

    print("wrong-password logins from %d addresses x %d for %.0f s: %d answered, %d closed without a reply" %
          (len(flood_addresses), per_address, args.seconds, counts["replies"], counts["closed"]))
    accepted, tried = line("right logins from a fresh address each", right_logins)
    line("channel opens from 127.0.0.13", opens)
    if args.viewer:
        print("viewer on %s: %s received; %s" %
              (VIEWER_ADDRESS, ", ".join("CH%02d %.1f MB" % (ch + 1, n / 1e6) for ch, n in enumerate(viewer_bytes)),
               "streams cut: " + "; ".join(viewer_cuts) if viewer_cuts else "no stream cut"))
    sampler.summary()
    stop.set()
    return tried > 0 and 5 * accepted >= 4 * tried and not viewer_cuts


def silent_scenario(args, sampler):
    """N addresses x K connections that never send a byte, reopened when closed; right logins or
    searches from fresh addresses."""
    count, per_address = (int(n) for n in args.silent.split("x"))
    sources = ["127.0.%d.%d" % (4 + (n - 1) // 250, 1 + (n - 1) % 250) for n in range(1, count + 1)]
    port = args.live_port if args.port == "live" else args.play_port
    poll = select.poll()
    held = {}  # fd -> (socket, source)
    due = [(0.0, source) for source in sources for _ in range(per_address)]  # (reopen at, source)
    opened = closed = 0

    def open_one(source):
        nonlocal opened
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.bind((source, 0))
        s.setblocking(False)
        try:
            s.connect((args.station, port))
        except BlockingIOError:
            pass
        except OSError:
            s.close()
            due.append((time.monotonic() + 0.2, source))
            return
        held[s.fileno()] = (s, source)
        poll.register(s, select.POLLIN | select.POLLRDHUP | select.POLLERR | select.POLLHUP)
        opened += 1

    results = []
    stop = threading.Event()

    def fresh():
        n, next_at = 0, time.monotonic()
        while not stop.is_set():
            n += 1
            source = "127.0.9.%d" % (1 + (n - 1) % 250)
            if args.port == "live":
                status, took = jpnm_exchange(source, args.station, port,
                                             jpnm_request(JPNM_LOGIN, user=args.user, password=args.password))
                results.append((status == 6, took, status))
            else:
                began = time.monotonic()
                start = datetime.date.today()
                end = start + datetime.timedelta(days=1)
                status = None
                try:
                    with connect_from(source, args.station, port, 10) as s:
                        s.sendall(jprd_request(JPRD_SEARCH, args.channel, start.strftime("%Y%m%d000000"),
                                               end.strftime("%Y%m%d000000")))
                        status = struct.unpack("<4sIII", read_exactly(s, 16))[1]
                except OSError:
                    pass
                results.append((status == 0, time.monotonic() - began, status))
            next_at += 1.25
            stop.wait(max(0, next_at - time.monotonic()))

    helper = None
    began = time.monotonic()
    next_report = began + 10
    while time.monotonic() - began < args.seconds:
        now = time.monotonic()
        ready = [d for d in due if d[0] <= now]
        due[:] = [d for d in due if d[0] > now]
        for _, source in ready:
            open_one(source)
        for fd, events in poll.poll(50):
            s, source = held.pop(fd)
            poll.unregister(fd)
            s.close()  # the station replied (a refusal) or closed: reopen shortly
            closed += 1
            due.append((time.monotonic() + 0.2, source))
        if helper is None and now - began >= 2:  # the places stand before the first fresh peer
            helper = threading.Thread(target=fresh, daemon=True)
            helper.start()
        sampler.sample()
        if now >= next_report:
            next_report += 10
            print("%5.1f s: %d silent connections held, %d opened, %d closed by the station; fresh %d of %d answered" %
                  (now - began, len(held), opened, closed, sum(ok for ok, _, _ in results), len(results)), flush=True)
    stop.set()
    if helper:
        helper.join()
    for s, _ in held.values():
        s.close()
    ok = [took for accepted, took, _ in results if accepted]
    refused = [status for accepted, _, status in results if not accepted]
    what = "right logins" if args.port == "live" else "searches"
    text = "%s from a fresh address each beside %d addresses x %d silent connections on the %s port for %.0f s: " \
           "%d of %d answered" % (what, count, per_address, args.port, args.seconds, len(ok), len(results))
    if ok:
        text += " (median %.2f s, slowest %.2f s)" % (sorted(ok)[len(ok) // 2], max(ok))
    if refused:
        text += "; refused with status %s" % sorted(set(refused), key=str)
    print(text)
    print("silent connections: %d opened, %d closed by the station" % (opened, closed))
    sampler.summary()
    return results and 5 * len(ok) >= 4 * len(results)


def web_scenario(args, sampler):
    """64 slow headers from nine addresses that reconnect when cut; a page from another address every second."""
    stop = threading.Event()
    addresses = ["127.0.0.%d" % n for n in range(2, 11)]
    cuts = [0]
    lock = threading.Lock()

    def slow(source):
        while not stop.is_set():
            try:
                with connect_from(source, args.station, args.web_port, 5) as s:
                    s.sendall(b"GET / HTTP/1.1\r\nX-Slow: ")
                    while not stop.is_set():
                        readable, _, _ = select.select([s], [], [], 5)
                        if readable and not s.recv(4096):
                            break  # the station closed it: reconnect at once
                        s.sendall(b"a")
            except OSError:
                pass
            with lock:
                cuts[0] += 1

    pages = []

    def fetch():
        began = time.monotonic()
        try:
            with connect_from("127.0.0.12", args.station, args.web_port, 20) as s:
                s.sendall(b"GET / HTTP/1.0\r\nHost: station\r\n\r\n")
                reply = b""
                while True:
                    more = s.recv(65536)
                    if not more:
                        break
                    reply += more
            return reply.startswith(b"HTTP/1.0 200") and b"locallogin" in reply, time.monotonic() - began
        except OSError:
            return False, time.monotonic() - began

    threads = [threading.Thread(target=slow, args=(addresses[i % len(addresses)],), daemon=True) for i in range(64)]
    for t in threads:
        t.start()
    time.sleep(1)
    began = time.monotonic()
    next_at = began
    while time.monotonic() - began < args.seconds:
        pages.append(fetch())
        sampler.sample()
        if len(pages) % 10 == 0:
            with lock:
                print("%5.1f s: %d pages, slowest %.2f s; %d slow connections ended" %
                      (time.monotonic() - began, len(pages), max(t for _, t in pages), cuts[0]), flush=True)
        next_at += 1
        time.sleep(max(0, next_at - time.monotonic()))
    stop.set()
    times = sorted(t for _, t in pages)
    served = sum(ok for ok, _ in pages)
    quick = sum(ok and t < 1 for ok, t in pages)
    print("pages for 127.0.0.12 while 64 slow headers from %d addresses reconnect for %.0f s: %d of %d served, "
          "%d within a second (median %.3f s, slowest %.3f s); %d slow connections ended by the station" %
          (len(addresses), args.seconds, served, len(pages), quick, times[len(times) // 2], times[-1], cuts[0]))
    sampler.summary()
    return quick == len(pages)


class Timed:
    """One kind of request sent again and again on its own thread while a burst lasts, every
    `interval` seconds or as soon as the previous one was answered if that took longer; each timed
    from its send (the first at the burst's start) to its answer."""

    def __init__(self, name, interval, request):
        self.name, self.interval, self.request = name, interval, request
        self.times, self.failures = [], []
        self.thread = None

    def start(self, began, until):
        def run():
            sent = began
            while sent < until:
                try:
                    self.request()
                    self.times.append(time.monotonic() - sent)
                except OSError as error:
                    self.failures.append("%.2f s: %s" % (sent - began, error))
                time.sleep(max(0.0, sent + self.interval - time.monotonic()))
                sent = time.monotonic()

        self.thread = threading.Thread(target=run)
        self.thread.start()

    def summary(self):
        if not self.times:
            return "%s: none answered, %d failed" % (self.name, len(self.failures))
        return "%s: %d answered, first %.3f s, slowest %.3f s; %d failed" % (
            self.name, len(self.times), self.times[0], max(self.times), len(self.failures))


def open_burst(station, port, request):
    """Opens the 9 x 32 plays at once: every connection started, then each request sent as soon as
    its connection stands. Returns the sockets."""
    socks, poll = {}, select.poll()
    for source in FLOOD_ADDRESSES:
        for _ in range(PER_ADDRESS):
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 2048)
            s.bind((source, 0))
            s.setblocking(False)
            try:
                s.connect((station, port))
            except BlockingIOError:
                pass
            socks[s.fileno()] = s
            poll.register(s, select.POLLOUT)
    waiting, deadline = set(socks), time.monotonic() + 10
    while waiting and time.monotonic() < deadline:
        for fd, events in poll.poll(200):
            if fd in waiting:
                waiting.discard(fd)
                poll.unregister(fd)
                try:
                    socks[fd].send(request)
                except OSError:
                    pass
    return list(socks.values())


def found(result):
    """A search of a day that has records: anything but status 0 (the station's answer to a
    connection it has no place for is status 6) counts as refused."""
    status, _ = result
    if status != 0:
        raise ConnectionError("search refused (status %d)" % status)


def run_burst(args, path):
    request = jprd_request(JPRD_PLAY, args.channel, FORBIDDEN_PATH if args.forbidden else path)
    sample = (lambda: station_sample(args.pid)) if args.pid else (lambda: None)
    searches, logins = [], []
    worst = 0.0
    ok = True
    for round_ in range(args.burst):
        before = sample()
        search_times = Timed("searches from %s" % SEARCH_ADDRESS, 0.1, lambda: found(search(
            args.station, args.play_port, args.channel, datetime.date.today())))
        login_times = Timed("logins from %s" % LIVE_ADDRESS, 0.25, lambda: login(
            args.station, args.live_port, args.user, args.password))
        began = time.monotonic()
        until = began + args.burst_seconds
        search_times.start(began, until)
        login_times.start(began, until)
        plays = open_burst(args.station, args.play_port, request)
        peak_rss = peak_queued = 0
        while search_times.thread.is_alive() or login_times.thread.is_alive():
            if args.pid:
                peak_rss = max(peak_rss, sample()[0])
            peak_queued = max(peak_queued, station_queued(args.play_port))
            time.sleep(0.05)
        for s in plays:
            s.close()
        # The station lets go of a play once it sees our close.
        deadline = time.monotonic() + 30
        while loopback_connections(args.play_port)[0] and time.monotonic() < deadline:
            time.sleep(0.1)
        line = "round %d: %s; %s; at most %d MiB queued in the station's play sockets" % (
            round_ + 1, search_times.summary(), login_times.summary(), peak_queued >> 20)
        if args.pid:
            line += "; station %d MiB resident before, at most %d MiB, %d MiB after" % (before[0], peak_rss,
                                                                                     sample()[0])
        print(line, flush=True)
        for failure in search_times.failures + login_times.failures:
            print("  failed at " + failure)
        searches += search_times.times
        logins += login_times.times
        ok = ok and not search_times.failures and not login_times.failures
        worst = max([worst] + search_times.times + login_times.times)
    print("over %d bursts of %d %s: slowest search %.3f s, slowest login %.3f s" % (
        args.burst, len(FLOOD_ADDRESSES) * PER_ADDRESS, "refused plays" if args.forbidden else "plays",
        max(searches, default=0), max(logins, default=0)))
    sys.exit(0 if ok and worst < 1.0 else 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--station", default="127.0.0.1")
    parser.add_argument("--play-port", type=int, default=9602)
    parser.add_argument("--live-port", type=int, default=9600)
    parser.add_argument("--channel", type=int, default=0, help="channel searched, played and viewed")
    parser.add_argument("--record", type=int, default=0, help="which of the channel's records today is played")
    parser.add_argument("--user", default="admin")
    parser.add_argument("--password", default="")
    parser.add_argument("--pid", type=int, help="the station's process, for its memory and threads")
    parser.add_argument("--seconds", type=float, default=70, help="how long dropped plays are reopened")
    parser.add_argument("--hold", type=float, default=75, help="how long the plays are then held, not reopened")
    parser.add_argument("--scenario", choices=["plays", "logins", "web", "silent"], default="plays")
    parser.add_argument("--silent", default="270x1", help="silent: addresses x connections per address")
    parser.add_argument("--port", choices=["live", "playback"], default="live", help="silent: the port held")
    parser.add_argument("--web-port", type=int, default=8080)
    parser.add_argument("--viewer", type=int, default=0,
                        help="logins: channels a viewer on 127.0.0.14 reads from before the flood to its end")
    parser.add_argument("--guessers", default="250x2",
                        help="logins: addresses x connections per address sending wrong passwords (at most 2000 addresses)")
    parser.add_argument("--burst", type=int, default=0, help="rounds of 9 x 32 plays opened at once")
    parser.add_argument("--burst-seconds", type=float, default=8, help="how long searches and logins go on per burst")
    parser.add_argument("--forbidden", action="store_true", help="the burst asks for a path nobody may play")
    args = parser.parse_args()
    if args.scenario != "plays":
        scenario = {"logins": logins_scenario, "web": web_scenario, "silent": silent_scenario}[args.scenario]
        sys.exit(0 if scenario(args, Sampler(args.pid)) else 1)

    status, paths = search(args.station, args.play_port, args.channel, datetime.date.today())
    if not paths:
        sys.exit("no record of channel %d today (search status %d): record a few seconds first" % (args.channel, status))
    if not 0 <= args.record < len(paths):
        sys.exit("channel %d has %d records today" % (args.channel, len(paths)))
    path = paths[args.record]
    print("playing %s (one of %d records)" % (path, len(paths)))
    if args.burst:
        run_burst(args, path)
    sample = (lambda: station_sample(args.pid)) if args.pid else (lambda: None)
    if args.pid:
        print("station before: %d MiB resident, %d threads" % sample())

    plays = UnreadPlays(args.station, args.play_port, jprd_request(JPRD_PLAY, args.channel, path))
    viewers = Viewers(args)
    plays.fill()
    began = time.monotonic()
    next_search, next_live, next_report = began + 1, began + 1, began
    peak_rss = peak_threads = peak_held = 0
    held_at_switch = 0
    while True:
        elapsed = time.monotonic() - began
        if elapsed >= args.seconds + args.hold:
            break
        if plays.reopen and elapsed >= args.seconds:
            plays.reopen = False
            held_at_switch = len([p for p in plays.plays.values() if p.seen])
            print("%5.1f s: no more reopening; %d plays held" % (elapsed, held_at_switch))
        plays.step(200)
        peak_held = max(peak_held, len(plays.held))
        now = time.monotonic()
        if args.pid:
            rss, threads = sample()
            peak_rss, peak_threads = max(peak_rss, rss), max(peak_threads, threads)
        if now >= next_search:
            next_search = now + 1
            viewers.search(now - began)
        if now >= next_live:
            next_live = now + 10
            viewers.live(now - began)
        if now >= next_report:
            next_report = now + 10
            line = "%5.1f s: station holds %d plays; %d opened, %d dropped" % (now - began, len(plays.held),
                                                                            plays.opened, plays.dropped)
            if args.pid:
                line += "; %d MiB, %d threads" % sample()
            print(line, flush=True)

    v = viewers
    print("searches from %s: %d of %d answered, slowest %.3f s" % (SEARCH_ADDRESS, v.answered, v.searches,
                                                                   v.slowest_search))
    print("live viewers from %s: %d of %d logged in and opened the channel (slowest %.3f s) and got a frame "
          "(slowest %.3f s after the open; the first is a key frame)" % (LIVE_ADDRESS, v.live_ok, v.lives,
                                                                           v.slowest_open, v.slowest_frame))
    print("unread plays: %d opened, %d dropped, at most %d held by the station at once" %
          (plays.opened, plays.dropped, peak_held))
    if plays.stalled:
        life = sorted(plays.stalled)
        late = [t for t in life if t >= 55]
        print("of %d plays held when reopening stopped, %d were closed by the station %.1f s to %.1f s "
              "(median %.1f s) after their last progress (%d of them 55 s or more after it, %d sooner); "
              "%d still held" % (held_at_switch, len(life), life[0], life[-1], life[len(life) // 2], len(late),
                                 len(life) - len(late), len(plays.held)))
    if args.pid:
        print("station peak: %d MiB resident, %d threads; now %d MiB, %d threads" %
              ((peak_rss, peak_threads) + sample()))
    for play in plays.plays.values():
        play.sock.close()
    sys.exit(0 if v.answered == v.searches and v.live_ok == v.lives else 1)


if __name__ == "__main__":
    main()
