#!/usr/bin/env python3
"""The time text of a recorded channel without signal, second by second.

Usage: nosignal_time_text.py <record file.avi> [x y width height]

ffmpeg decodes the file's pictures; the time text's area (default: where the time goes on a
352 x 288 picture) is cut out and its white pixels (luma above 128) taken. Pictures in a row
that show the same text (at most 4 pixels apart, the encoder's noise) make one second. Printed:
the white pixels per second, and per change of second how many white pixels of the second
before are gone. A time text drawn over the picture before keeps every earlier digit: its white
pixels only grow and none goes.

Then the steps of the clock. Each picture's time is the millisecond tick of its frame header (the
file's video chunks, read beside ffmpeg's decode), so each text's stay is the time from its first
picture to the first picture of the next text (the first and last, cut by the record's ends, are
left out). The units digit of the seconds is found as the columns that change at nearly every
change of text; its pictures fall into one group per digit. Every change steps the seconds by one
exactly when the groups form one cycle of ten, each group always followed by the same one, and the
tens digit changes only where that cycle wraps. Printed: the stays (shortest, longest, over 1.5 s)
and the step check. Exit status 1 when any second kept all of the one before, a text stayed over
1.5 s or a change did not step by one.
"""
import struct
import subprocess
import sys


def main():
    if len(sys.argv) not in (2, 6):
        sys.exit(__doc__)
    x, y, w, h = (int(v) for v in sys.argv[2:6]) if len(sys.argv) == 6 else (176, 252, 168, 24)
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", sys.argv[1], "-map", "0:v", "-vsync", "0", "-vf",
                          f"crop={w}:{h}:{x}:{y},format=gray", "-f", "rawvideo", "-"],
                         capture_output=True, check=True).stdout
    size = w * h
    pictures = [frozenset(i for i in range(size) if raw[k * size + i] > 128) for k in range(len(raw) // size)]
    seconds = []  # [white pixels, pictures]
    for white in pictures:
        if seconds and len(seconds[-1][0] ^ white) <= 4:
            seconds[-1][1] += 1
        else:
            seconds.append([white, 1])
    if len(seconds) < 2:
        sys.exit("fewer than two seconds of time text")
    counts = [len(s[0]) for s in seconds]
    gone = [len(a[0] - b[0]) for a, b in zip(seconds, seconds[1:])]
    tens = [len(a[0] ^ b[0]) for a, b in zip(seconds, seconds[10:])]
    print(f"{len(pictures)} pictures, {len(seconds)} seconds of time text")
    print(f"white pixels per second: {min(counts)} to {max(counts)} (first {counts[0]}, last {counts[-1]})")
    print(f"white pixels of the second before gone at each change: {min(gone)} to {max(gone)}"
          f" ({sum(g == 0 for g in gone)} of {len(gone)} changes kept all of them)")
    if tens:
        print(f"pixels differing between seconds 10 s apart (only the tens digit changes): {min(tens)} to {max(tens)}")
    ticks = frame_ticks(sys.argv[1])
    if len(ticks) != len(pictures):
        sys.exit(f"{len(ticks)} video chunks but {len(pictures)} decoded pictures")
    stays_ok = check_stays(seconds, ticks)
    steps_ok = check_steps([s[0] for s in seconds], w)
    return 0 if 0 not in gone and stays_ok and steps_ok else 1


def frame_ticks(path):
    """The millisecond tick (frame header bytes 16..19) of each video chunk of the file's movi list."""
    data = open(path, "rb").read()
    movi = data.find(b"movi")
    if movi < 0:
        sys.exit("no movi list")
    ticks, at = [], movi + 4
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        if tag == b"idx1" or tag == b"LIST":
            break
        if tag[2:] in (b"dc", b"db") and tag[:2] == b"00" and size >= 20:
            ticks.append(struct.unpack_from("<I", data, at + 8 + 16)[0])
        at += 8 + size + (size & 1)
    return ticks


def check_stays(seconds, ticks):
    starts, k = [], 0
    for _, count in seconds:
        starts.append(ticks[k])
        k += count
    stays = [(b - a) & 0xFFFFFFFF for a, b in zip(starts[1:], starts[2:])]  # whole texts only
    if not stays:
        print("too few texts to time")
        return False
    over = [s for s in stays if s > 1500]
    print(f"stay of each whole text (ms, by the frame headers' ticks): {min(stays)} to {max(stays)},"
          f" {len(over)} of {len(stays)} over 1500 ms")
    return not over


def check_steps(texts, width):
    changes = list(zip(texts, texts[1:]))
    columns = [sum(1 for a, b in changes if any(p % width == x for p in a ^ b)) for x in range(width)]
    units = [x for x in range(width) if columns[x] >= 0.9 * len(changes)]
    if not units:
        print("no column changes at every change of text")
        return False
    # The rightmost run of such columns is the units digit; the tens digit is the text left of it.
    right = max(units)
    left = right
    while left - 1 in units:
        left -= 1
    part = lambda white, lo, hi: frozenset(p for p in white if lo <= p % width <= hi)
    groups = []  # one representative picture of the units digit per group
    labels = []
    for white in texts:
        digit = part(white, left, right)
        for i, g in enumerate(groups):
            if len(g ^ digit) <= 4:
                labels.append(i)
                break
        else:
            groups.append(digit)
            labels.append(len(groups) - 1)
    follows = {}
    for a, b in zip(labels, labels[1:]):
        follows.setdefault(a, set()).add(b)
    single = all(len(v) == 1 for v in follows.values())
    cycle = []
    if single and labels:
        at = labels[0]
        while at in follows and at not in cycle:
            cycle.append(at)
            at = next(iter(follows[at]))
    one_cycle = single and len(groups) == 10 and len(cycle) == 10
    # The tens digit (the columns left of the units) changes exactly where the units wrap.
    tens_at = [part(a, 0, left - 1) != part(b, 0, left - 1) and len(part(a, 0, left - 1) ^ part(b, 0, left - 1)) > 4
               for a, b in changes]
    wraps = {(a, b) for (a, b), t in zip(zip(labels, labels[1:]), tens_at) if t}
    tens_ok = len(wraps) <= 1 and all(t == ((a, b) in wraps) for (a, b), t in zip(zip(labels, labels[1:]), tens_at))
    print(f"units digit in columns {left}..{right}: {len(groups)} glyphs, each always followed by the same one:"
          f" {'yes' if single else 'no'}, one cycle of ten: {'yes' if one_cycle else 'no'};"
          f" tens digit changes {sum(tens_at)} times, only where the units wrap: {'yes' if tens_ok else 'no'}")
    ok = one_cycle and tens_ok
    print(f"every change steps the seconds by one: {'yes' if ok else 'NO'}")
    return ok


if __name__ == "__main__":
    sys.exit(main())
