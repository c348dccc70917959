#!/usr/bin/python3
"""Start-up benchmark: how soon Orvane's window is on screen and painted, and how much
private memory it holds once idle, beside a bare Qt 6 window of the same widgets with no
logic (bench/bare_window.cpp) and, when they are installed, beside two other desktop
calculators from Debian (galculator, speedcrunch), all in one interleaved run on the
virtual desktop of tests/desktop.py. Also times Enter to the repainted result line.

  bench/startup.py [--runs N] [--session DESKTOP] [--before PATH] [--orvane PATH] [--bare PATH] [--probe PATH]

Defaults: build/app/orvane, build/bench/bare_window and the probe build/bench/firstpaint
(bench/firstpaint.cpp), all built by CMake. Installs nothing.
Prints the median of each figure, and Orvane's first paint and idle memory as ratios to the
bare window's, run by run, with their spread; nothing is asserted."""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests"))
import desktop as xs  # noqa: E402

OTHER_CALCULATORS = ["galculator", "speedcrunch"]


def measure(probe, command, keys, environment):
    arguments = [probe]
    if keys:
        arguments.append("--keys=" + ",".join(keys))
    result = subprocess.run([*arguments, "--", *command], capture_output=True, text=True,
                            env=environment, timeout=120)
    if result.returncode != 0:
        raise RuntimeError(f"{command[0]}: {result.stderr.strip()}")
    return json.loads(result.stdout.strip().splitlines()[-1])


def run(options, desktop):
    with tempfile.TemporaryDirectory(prefix="orvane-startup-") as scratch:
        probe = options.probe
        home = Path(scratch) / "home"
        home.mkdir()
        environment = desktop.env({
            "XDG_CURRENT_DESKTOP": options.session,
            "AT_SPI_BUS_ADDRESS": None, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": None,
            "QT_QPA_PLATFORM": None, "QT_SCALE_FACTOR": None, "LC_ALL": None,
            "LC_NUMERIC": None, "LANG": "C.UTF-8", "HOME": str(home),
            "XDG_CONFIG_HOME": str(home / ".config"), "XDG_CACHE_HOME": str(home / ".cache"),
            "XDG_DATA_HOME": str(home / ".local/share")})

        # Orvane: typing 3 into From X, then Enter, whose repaint is timed. The bare window:
        # typing 3, the field's own repaint, for comparison.
        programs = {
            "orvane": ([options.orvane], ["3", "Return"]),
            "bare Qt window": ([options.bare], ["3"]),
        }
        if options.before:
            programs["orvane before"] = ([options.before], ["3", "Return"])
        for other in OTHER_CALCULATORS:
            if shutil.which(other):
                programs[other] = ([other], [])
            else:
                print(f"{other} is not installed: left out of the comparison", file=sys.stderr)
        names = list(programs)
        # A program linked minutes ago has its file's pages still dirty in the page cache,
        # which the kernel counts as each process's private dirty memory until they are
        # written back (vm.dirty_expire_centisecs, ten minutes on some machines).
        os.sync()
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

    print(f"\nMedians of {options.runs} interleaved runs (Xvfb {desktop.width}x{desktop.height}, "
          f"openbox, D-Bus session; XDG_CURRENT_DESKTOP {options.session or 'unset'}):\n")
    print(f"{'program':<16}{'mapped ms':>11}{'first draw ms':>15}{'painted ms':>12}{'private dirty KiB':>19}")
    for name in names:
        print(f"{name:<16}{median(name, 'map_ms'):>11.1f}{median(name, 'first_draw_ms'):>15.1f}"
              f"{median(name, 'painted_ms'):>12.1f}{median(name, 'private_dirty_kb'):>19.0f}")

    def ratios(key, name, of="orvane"):
        """One program's figure over the other's, run by run: each run starts both, one after
        the other, so that what slows the machine meanwhile slows both."""
        return sorted(o[key] / r[key] for o, r in zip(results[of], results[name])
                      if key in o and key in r and r[key] > 0)

    def spread(values):
        if not values:
            return "n/a"
        low, high = values[0], values[-1]
        quartiles = statistics.quantiles(values, n=4) if len(values) > 1 else values * 3
        return (f"{statistics.median(values):.2f}x (quartiles {quartiles[0]:.2f}-{quartiles[2]:.2f}, "
                f"range {low:.2f}-{high:.2f})")

    print(f"\nRatios, Orvane to the bare Qt window, median of {options.runs} interleaved pairs:")
    print(f"  first paint   {spread(ratios('first_draw_ms', 'bare Qt window'))}   target <= 1.00x")
    print(f"  idle memory   {spread(ratios('private_dirty_kb', 'bare Qt window'))}   target <= 1.10x")
    print(f"  painted       {spread(ratios('painted_ms', 'bare Qt window'))}")
    if options.before:
        print(f"  before the change: first paint {spread(ratios('first_draw_ms', 'bare Qt window', 'orvane before'))}, "
              f"idle memory {spread(ratios('private_dirty_kb', 'bare Qt window', 'orvane before'))}")
    others = [name for name in names if name not in ("orvane", "bare Qt window", "orvane before")]
    for name in others:
        print(f"  vs {name}: first paint {spread(ratios('first_draw_ms', name))}, "
              f"idle memory {spread(ratios('private_dirty_kb', name))}")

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
    parser.add_argument("--probe", default=str(root / "build/bench/firstpaint"))
    parser.add_argument("--before", default=None, metavar="PATH",
                        help="another build of Orvane (the code before a change), measured in the "
                        "same interleaved runs")
    parser.add_argument("--session", default=None, metavar="DESKTOP",
                        help="XDG_CURRENT_DESKTOP for every program, for example GNOME, where "
                        "Qt loads its GTK theme when qt6-gtk-platformtheme is installed")
    options = parser.parse_args()
    for name in ("orvane", "bare", "probe") + (("before",) if options.before else ()):
        path = str(Path(getattr(options, name)).resolve())
        if not os.access(path, os.X_OK):
            raise SystemExit(f"{path} is not built (cmake --build build; the probe needs "
                             "libxcb-damage0-dev and libxcb-xtest0-dev, see scripts/deps.sh)")
        setattr(options, name, path)

    xs.run_under_session_bus()
    with xs.Desktop() as desktop:
        run(options, desktop)
    return 0


if __name__ == "__main__":
    sys.exit(main())
