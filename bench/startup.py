#!/usr/bin/python3
"""Start-up benchmark: how soon Orvane's window is on screen and painted, and how much
private memory it holds once idle, beside a bare Qt 6 window of the same widgets with no
logic (bench/bare_window.cpp) and beside two other desktop calculators from Debian
(galculator, speedcrunch), all in one interleaved run under a virtual X display with a
window manager and a D-Bus session. Also times Enter to the repainted result line.

  bench/startup.py [--runs N] [--orvane PATH] [--bare PATH]

Defaults: build/app/orvane and build/bench/bare_window. Installs galculator, speedcrunch and
the X libraries of its probe (bench/firstpaint.cpp) with apt-get when they are missing.
Prints the median of each figure and the ratios; nothing is asserted."""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
NEEDED_PACKAGES = ["galculator", "speedcrunch", "libxcb-damage0-dev", "libxcb-xtest0-dev",
                   "xvfb", "openbox", "x11-utils", "dbus"]


def ensure_packages():
    missing = [p for p in NEEDED_PACKAGES
               if "install ok installed" not in subprocess.run(
                   ["dpkg-query", "-W", "-f=${Status}", p], capture_output=True, text=True).stdout]
    if missing:
        print("installing", " ".join(missing), flush=True)
        subprocess.run(["apt-get", "update", "-qq"], check=True)
        subprocess.run(["apt-get", "install", "-y", "-qq", "--no-install-recommends", *missing],
                       check=True, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def build_probe(directory):
    probe = Path(directory) / "firstpaint"
    subprocess.run(["g++", "-std=c++20", "-O2", str(HERE / "firstpaint.cpp"), "-o", str(probe),
                    "-lxcb", "-lxcb-damage", "-lxcb-xtest"], check=True)
    return str(probe)


def start_display():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        raise SystemExit("Xvfb did not start")
    return xvfb, ":" + number


def wait_for_window_manager():
    for _ in range(200):
        if "window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                         capture_output=True, text=True).stdout:
            return
        time.sleep(0.05)
    raise SystemExit("the window manager did not start")


def measure(probe, command, keys, environment):
    arguments = [probe]
    if keys:
        arguments.append("--keys=" + ",".join(keys))
    result = subprocess.run([*arguments, "--", *command], capture_output=True, text=True,
                            env=environment, timeout=120)
    if result.returncode != 0:
        raise RuntimeError(f"{command[0]}: {result.stderr.strip()}")
    return json.loads(result.stdout.strip().splitlines()[-1])


def inside_session(options):
    with tempfile.TemporaryDirectory(prefix="orvane-startup-") as scratch:
        probe = build_probe(scratch)
        home = Path(scratch) / "home"
        home.mkdir()
        environment = dict(os.environ)
        for name in ("AT_SPI_BUS_ADDRESS", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QT_QPA_PLATFORM",
                     "QT_SCALE_FACTOR", "LC_ALL", "LC_NUMERIC"):
            environment.pop(name, None)
        environment.update(HOME=str(home), LANG="C.UTF-8", XDG_CONFIG_HOME=str(home / ".config"),
                           XDG_CACHE_HOME=str(home / ".cache"), XDG_DATA_HOME=str(home / ".local/share"))

        # Orvane: typing 3 into From X, then Enter, whose repaint is timed. The bare window:
        # typing 3, the field's own repaint, for comparison.
        programs = {
            "orvane": ([options.orvane], ["3", "Return"]),
            "bare Qt window": ([options.bare], ["3"]),
            "galculator": (["galculator"], []),
            "speedcrunch": (["speedcrunch"], []),
        }
        names = list(programs)
        for name in names:  # first runs write their settings and fill the page cache
            measure(probe, programs[name][0], programs[name][1], environment)

        results = {name: [] for name in names}
        for run in range(options.runs):
            order = names[run % len(names):] + names[:run % len(names)]
            for name in order:
                command, keys = programs[name]
                results[name].append(measure(probe, command, keys, environment))
            print(f"run {run + 1}/{options.runs} done", file=sys.stderr, flush=True)

    def median(name, key):
        values = [r[key] for r in results[name] if key in r]
        return statistics.median(values) if values else float("nan")

    print(f"\nMedians of {options.runs} interleaved runs (Xvfb 1024x768, openbox, D-Bus session):\n")
    print(f"{'program':<16}{'mapped ms':>11}{'first draw ms':>15}{'painted ms':>12}{'private dirty KiB':>19}")
    for name in names:
        print(f"{name:<16}{median(name, 'map_ms'):>11.1f}{median(name, 'first_draw_ms'):>15.1f}"
              f"{median(name, 'painted_ms'):>12.1f}{median(name, 'private_dirty_kb'):>19.0f}")

    print("\nRatios, Orvane to each (painted = window mapped and its first drawing over):")
    orvane_paint = median("orvane", "painted_ms")
    orvane_first = median("orvane", "first_draw_ms")
    orvane_memory = median("orvane", "private_dirty_kb")
    for name in names[1:]:
        print(f"  vs {name:<15} painted {orvane_paint / median(name, 'painted_ms'):.2f}x   "
              f"first draw {orvane_first / median(name, 'first_draw_ms'):.2f}x   "
              f"private dirty {orvane_memory / median(name, 'private_dirty_kb'):.2f}x")
    print("  targets: painted <= 1.10x bare window and <= 0.60x galculator; "
          "private dirty <= 1.30x bare window")

    enter_first = median("orvane", "key_first_draw_ms")
    enter_done = median("orvane", "key_painted_ms")
    key_first = median("bare Qt window", "key_first_draw_ms")
    print(f"\nEnter to repainted result line (Orvane): first drawing {enter_first:.2f} ms, "
          f"last drawing {enter_done:.2f} ms (one frame at 60 Hz: 16.7 ms)")
    print(f"A typed key to the repainted field (bare Qt window): {key_first:.2f} ms, "
          f"so Enter costs {enter_first / key_first:.2f}x a plain keystroke's repaint")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = HERE.parent
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--orvane", default=str(root / "build/app/orvane"))
    parser.add_argument("--bare", default=str(root / "build/bench/bare_window"))
    parser.add_argument("--inside-session", action="store_true", help=argparse.SUPPRESS)
    options = parser.parse_args()
    options.orvane = str(Path(options.orvane).resolve())
    options.bare = str(Path(options.bare).resolve())

    if options.inside_session:
        inside_session(options)
        return 0

    for program in (options.orvane, options.bare):
        if not os.access(program, os.X_OK):
            raise SystemExit(f"{program} is not built (cmake --build build)")
    ensure_packages()
    xvfb, display = start_display()
    openbox = None
    try:
        environment = dict(os.environ, DISPLAY=display)
        environment.pop("DBUS_SESSION_BUS_ADDRESS", None)
        environment.pop("WAYLAND_DISPLAY", None)
        openbox = subprocess.Popen(["openbox"], env=environment, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        os.environ["DISPLAY"] = display
        wait_for_window_manager()
        return subprocess.run(["dbus-run-session", "--", sys.executable, __file__, "--inside-session",
                               "--runs", str(options.runs), "--orvane", options.orvane,
                               "--bare", options.bare], env=environment).returncode
    finally:
        for process in (openbox, xvfb):
            if process and process.poll() is None:
                process.terminate()
                process.wait()


if __name__ == "__main__":
    sys.exit(main())
