"""Waiting in the end-to-end and install tests, on a machine that may be
busy with other work.

Every wait is a bounded poll: it ends as soon as what it waits for holds,
and gives up only after a limit with room for a loaded machine
(PATIENCE, a minute, for what takes a moment on an idle one). A limit that
is itself the check (a saver that must end soon after its signal) is
measured from the moment the cause is known to have happened, with the
end taken from the kernel (waitpid or a pidfd), not from the next look at
a process list.
"""

import os
import select
import time

# For anything that takes well under a second on an idle machine: a
# program's start, its first frame, a window, a daemon's answer.
PATIENCE = 60.0


class Failed(Exception):
    pass


def wait_until(what, predicate, timeout=PATIENCE, interval=0.05):
    """Polls predicate until it gives something true; returns that, or
    raises Failed naming `what` after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise Failed("timed out after %.1f s waiting for %s"
                         % (timeout, what))
        time.sleep(interval)


def catches(pid, number):
    """True when the process has a handler for the signal `number` (its
    SigCgt mask in /proc); False when it has none or is gone."""
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("SigCgt:"):
                    return bool(int(line.split()[1], 16) >> (number - 1) & 1)
    except OSError:
        pass
    return False


def wait_ready(popen, number, start_up=5.0, timeout=PATIENCE):
    """Waits until a program just started handles the signal `number`, so
    that the signal ends it as the program means to and not by the
    default action in the middle of its start; or until it has ended.
    A program that handles no such signal is given `start_up` seconds.
    Returns True while it runs."""
    started = time.monotonic()
    while popen.poll() is None and time.monotonic() - started < timeout:
        if catches(popen.pid, number):
            return True
        if time.monotonic() - started >= start_up:
            break  # ended by the default action whenever it comes: no race
        time.sleep(0.05)
    return popen.poll() is None


class EndWatch:
    """The end of a process that is not our child (a daemon's saver), as
    the kernel reports it through a pidfd."""

    def __init__(self, pid):
        self.pid = pid
        try:
            self.fd = os.pidfd_open(pid)
        except OSError:
            self.fd = None  # already gone

    def wait(self, timeout):
        """The monotonic time at which the process ended, or None if it
        still runs after `timeout` seconds."""
        if self.fd is None:
            return time.monotonic()
        ready, _, _ = select.select([self.fd], [], [], timeout)
        return time.monotonic() if ready else None

    def close(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None
