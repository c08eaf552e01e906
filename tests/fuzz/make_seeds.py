#!/usr/bin/env python3
"""Writes the fuzz seeds: short inputs that make the calls a program makes
(register a class, open a window, create a device, fill, clear, present,
release, and what a hostile client does to the window). Each call's
arguments are zero bytes, the common choices, after the first ones a seed
gives (an op with its first bytes, as a tuple); the fuzzer's trace
(FUZZ_TRACE) says where each call's arguments end, so that the next call
starts there. Needs DISPLAY; the Wayland seeds are made under the fuzz
target's own compositor. Usage: make_seeds.py FUZZER"""
import os
import re
import subprocess
import sys

SEEDS = {
    "program": [10, 12, 0, 2, 3, 4, 6, 7, 4, 7, 8, 8, 8],
    "windows": [10, 12, 14, 15, 16, 17, 18, 19, 20, 13, 11, 21, 16],
    "devices": [10, 12, 12, 0, 2, 2, 3, 1, 9, 5, 7, 8, 9, 8],
    # made-up events, a resize, a WM_STATE, an unmap, a reparent into a frame
    # that goes, and a destroy on the server, each followed by a look at the queue
    "hostile": [10, 12, 0, 2, 22, 16, 7, 23, 16, 7, (23, [4]), 16, (23, [2]), 16, 7, (23, [5, 0, 0, 0]), 16, 7,
                12, (23, [6, 1, 0, 0]), 16, 16, 7, 13],
    # the keyboard's map changed for real, then notices while the server is
    # grabbed (the map's answer late), each followed by keys and a look at
    # the queue
    "keymap": [10, 12, 0, 2, (23, [8, 0, 1, 0]), 22, 16, 7, (23, [9, 0, 3, 2]), 22, 16, 7, 13],
    # connections whose set-up lies: 255 screens, a vendor name longer than
    # the answer, an answer cut short, none at all
    "setup": [(23, [10, 1, 28, 255, 0]), (23, [10, 1, 24, 240, 0]), (23, [10, 0, 255, 60]), (23, [10, 0, 255, 0])],
    # windows asked the largest int wide (and 30 tall), then 70 wide and 2^30
    # tall, with a device's frames; then the first resized on the server to
    # 65535 x 8193 and told a made-up configure of 65535 x 16384, each
    # followed by a look at the queue and a present (one side huge at a
    # time: windows 8192 x 8192 would make every input the fuzzer makes
    # of this one slow)
    "huge-windows": [10, (12, [0, 0, 0, 0, 250, 0, 0]), 0, 2, 3, 4, 6, 7, (12, [0, 0, 0, 0, 40, 250, 2]), 7,
                     (23, [0, 0, 0, 250, 0, 250, 5]), 16, 7,
                     (22, [0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 0, 0, 0xFF, 0xFF, 200, 0, 0, 0x40, 0]),
                     16, 7, 13],
}

# Under the hostile compositor (HILLS_FUZZ_WAYLAND): a program's frames
# while the compositor, reading nothing meanwhile, sends twenty thousand
# configures and pings, ten thousand configures, forty thousand pings; then
# a late first configure for a window made afresh.
WAYLAND_SEEDS = {
    "wayland-bursts": [10, 12, 0, 2, 3, 6, 7, (22, [0, 11, 2, 0, 0, 0x20, 0x4E, 0, 0]), 16, 7, 7,
                       (22, [0, 11, 0, 0, 0, 0x10, 0x27, 0, 0]), 16, 7, 7, (22, [0, 11, 1, 0, 0, 0x40, 0x9C, 0, 0]),
                       16, 7, (22, [0, 14, 20, 0, 0, 0, 0, 0, 0]), 12, 16, 7, 13],
    # a window asked the largest int wide (and 30 tall) with a device's
    # frames, configured by the compositor to the largest int x 2^30, then
    # to 8193 x 160, each followed by a look at the queue and presents
    "wayland-huge": [10, (12, [0, 0, 0, 0, 250, 0, 0]), 0, 2, 3, 6, 7, (22, [0, 0, 0, 0, 0, 240, 240, 0, 1]),
                     16, 7, 7, (22, [0, 0, 0, 0, 0, 240, 20, 5, 0]), 16, 7, 7, 13],
}

ENV = dict(os.environ)


def steps(fuzzer, data):
    with open("/tmp/hills-seed.bin", "wb") as f:
        f.write(data)
    err = subprocess.run([fuzzer, "/tmp/hills-seed.bin"], env=dict(ENV, FUZZ_TRACE="1"),
                         capture_output=True, text=True).stderr
    return [int(m.group(1)) for m in re.finditer(r"step \d+ at (\d+):", err)]


def build(fuzzer, ops):
    data = b""
    for op in ops:
        first = []
        if isinstance(op, tuple):
            op, first = op
        data += bytes([op] + first)
        probe = data + bytes(64)
        later = [p for p in steps(fuzzer, probe) if p >= len(data) - len(first)]
        data = probe[: later[0] if later else len(probe)]
    return data


here = os.path.dirname(os.path.abspath(__file__))
for name, ops in SEEDS.items():
    with open(os.path.join(here, "seeds", name), "wb") as out:
        out.write(build(sys.argv[1], ops))
ENV = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
ENV["HILLS_FUZZ_WAYLAND"] = "1"
for name, ops in WAYLAND_SEEDS.items():
    with open(os.path.join(here, "seeds", name), "wb") as out:
        out.write(build(sys.argv[1], ops))
