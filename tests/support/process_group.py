"""Ending a helper process started with start_new_session=True, together with whatever it started."""

import os
import signal
import subprocess


def end_group(popen, sig=signal.SIGTERM, timeout=5):
    """Sends `sig` to the process group, waits up to `timeout` s for the leader, then kills what is
    left of the group (the leader or the helpers it started) and reaps the leader. Returns the
    leader's exit code (negative: a signal); None when there is no process."""
    if popen is None:
        return None
    if popen.poll() is None:
        try:
            os.killpg(popen.pid, sig)
            popen.wait(timeout=timeout)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            pass
    try:
        os.killpg(popen.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
    return popen.wait()
