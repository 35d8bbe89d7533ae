#!/usr/bin/python3
"""Runs a player that prints its playing clock (ffplay -stats: "   1.23 A-V: ..." or "M-A:", nan
until audio plays) and prints the milliseconds from its start to the first positive clock, -1
when none came within SECONDS; the player is ended then.

    first_clock.py SECONDS COMMAND...
"""
import os
import re
import signal
import subprocess
import sys
import time

seconds = float(sys.argv[1])
start = time.monotonic()
proc = subprocess.Popen(sys.argv[2:], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                        stderr=subprocess.STDOUT)
os.set_blocking(proc.stdout.fileno(), False)
playing = re.compile(rb"^\s*(\d+\.\d+) [AM]-")
first = -1.0
buf = b""
while time.monotonic() - start < seconds and first < 0:
    try:
        chunk = os.read(proc.stdout.fileno(), 65536)
    except BlockingIOError:
        time.sleep(0.002)
        continue
    if chunk == b"":
        break
    buf += chunk
    parts = re.split(rb"[\r\n]", buf)
    buf = parts.pop()
    for line in parts:
        m = playing.search(line)
        if m and float(m.group(1)) > 0:
            first = (time.monotonic() - start) * 1000
            break
if proc.poll() is None:
    proc.send_signal(signal.SIGINT)
try:
    proc.wait(5)
except subprocess.TimeoutExpired:
    proc.kill()
    proc.wait()
print(f"{first:.1f}")
