#!/usr/bin/python3
"""Not a test: the saver's pace and cost on a headless sway at 60 Hz.

  tests/wayland/benchmark.py --build build/linux [--seconds 10] [--same-cycles]

For each size (1920x1080, 3840x2160) it runs the real `gyrosav /s` twice
over the census desktop: once plain, for its CPU share of one core (from
/proc over the run), and once with WAYLAND_DEBUG=client, whose timestamped
protocol log tells for every frame callback whether a new buffer followed
within one refresh (16.7 ms), and how long the answers took (the median
and the slowest). Prints one line a size. With --same-cycles
the saver draws the same cycles in every run (the build's
tools/bench/libsame_cycles.so preloaded), so that runs of two builds
compare.
"""

import argparse
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import compositors as c  # noqa: E402
import wayland_e2e as e2e  # noqa: E402

REFRESH_MS = 1000 / 60


def answered(protocol):
    """(frame callbacks, those answered by a buffer within a refresh, the
    times the answers took in ms)."""
    frame_ids = set()
    pending = None
    callbacks = in_time = 0
    delays = []
    for line in protocol.splitlines():
        m = re.match(r"\[\s*([\d.]+)\]\s+(.*)", line)
        if not m:
            continue
        stamp, text = float(m.group(1)), m.group(2)
        made = re.search(r"wl_surface@\d+\.frame\(new id wl_callback@(\d+)\)",
                         text)
        if made:
            frame_ids.add(made.group(1))
            continue
        done = re.match(r"wl_callback@(\d+)\.done\(", text)
        if done and done.group(1) in frame_ids:
            callbacks += 1
            pending = stamp
            continue
        if pending is not None and re.search(r"wl_surface@\d+\.attach\(", text):
            in_time += stamp - pending <= REFRESH_MS
            delays.append(stamp - pending)
            pending = None
    return callbacks, in_time, sorted(delays)


def run(build, size, seconds, debug, threads, same_cycles):
    context = e2e.Context(build, os.path.join(build, "wayland-benchmark",
                                              size + ("-debug" if debug else "")))
    try:
        sway = context.sway(outputs=("HEADLESS-1 mode %s@60Hz position 0 0"
                                     % size,))
        context.desktop()
        prefix = "env GYROSAV_THREADS=%s " % threads if threads else "env "
        prefix += "WAYLAND_DEBUG=client " if debug else ""
        if same_cycles:
            prefix += "LD_PRELOAD=%s " % os.path.abspath(
                os.path.join(build, "tools", "bench", "libsame_cycles.so"))
        program = context.saver(prefix=prefix)
        e2e.saver_frames(sway)
        pid = c.wait_until("the saver", context.running, e2e.START)[0]
        start_cpu, start = c.cpu_seconds(pid), time.monotonic()
        time.sleep(seconds)
        cpu = (c.cpu_seconds(pid) - start_cpu) / (time.monotonic() - start)
        e2e.type_key(context)
        program.wait(e2e.START)
        return cpu, program.stderr()
    finally:
        context.user.cleanup()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--threads", help="GYROSAV_THREADS for the saver")
    parser.add_argument("--same-cycles", action="store_true")
    args = parser.parse_args()
    for size in ("1920x1080", "3840x2160"):
        cpu, _ = run(args.build, size, args.seconds, False, args.threads,
                     args.same_cycles)
        _, protocol = run(args.build, size, args.seconds, True, args.threads,
                          args.same_cycles)
        callbacks, in_time, delays = answered(protocol)
        median = delays[len(delays) // 2] if delays else 0
        slowest = delays[-1] if delays else 0
        print("%s, threads %s: %.1f %% of one core; %d of %d frame callbacks (%.1f %%) "
              "answered with a new buffer within a refresh; answers took %.1f ms "
              "(median), %.1f ms at most"
              % (size, args.threads or "default", 100 * cpu, in_time, callbacks,
                 100 * in_time / max(1, callbacks), median, slowest), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
