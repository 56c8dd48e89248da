#!/usr/bin/env python3
"""The time text of a recorded channel without signal, second by second.

Usage: nosignal_time_text.py <record file.avi> [x y width height]

ffmpeg decodes the file's pictures; the time text's area (default: where the time goes on a
352 x 288 picture) is cut out and its white pixels (luma above 128) taken. Pictures in a row
that show the same text (at most 4 pixels apart, the encoder's noise) make one second. Printed:
the white pixels per second, and per change of second how many white pixels of the second
before are gone. A time text drawn over the picture before keeps every earlier digit: its white
pixels only grow and none goes. Exit status 1 when any second kept all of the one before.
"""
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
    return 1 if 0 in gone else 0


if __name__ == "__main__":
    sys.exit(main())
