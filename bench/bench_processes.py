"""The display and the process handling the benchmarks that start desktop programs share."""

import os
import signal
import subprocess
import time


def start_xvfb(screen="1280x1024x24"):
    """Starts a private Xvfb in its own process group; returns it and its display number."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
                             "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                            start_new_session=True, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = int(f.readline().strip())
    return xvfb, number


def end_group(popen):
    """Ends the process group popen leads and waits until no process of it is left: a program
    that is still ending would meet its next start as a second instance."""
    if popen is None:
        return
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(popen.pid, sig)
        except ProcessLookupError:
            break
        for _ in range(200):
            popen.poll()
            try:
                os.killpg(popen.pid, 0)
            except ProcessLookupError:
                return
            time.sleep(0.05)
    popen.wait()
