#!/usr/bin/python3
"""The real program started where it has no display to open its window on.

Without a display, or with one that does not answer, the program writes one line on
standard error naming the display it tried, and ends with status 1: no abort, no core
dump, no advice from Qt. The same holds for a Wayland compositor that is not there. A
compositor that is there (weston, headless) gets the window: the check lets it through.

    no_display.py PATH/TO/orvane
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

TIMEOUT = 30


def free_display_number():
    """An X display number that no server listens on, on a file or an abstract socket."""
    with open("/proc/net/unix") as f:
        sockets = f.read()
    for number in range(4900, 5000):
        name = f"/tmp/.X11-unix/X{number}"
        if not os.path.exists(name) and name not in sockets:
            return number
    raise AssertionError("no free X display number")


def run(program, environment):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8"}
    env.update(environment)
    return subprocess.run([program], env=env, capture_output=True, text=True, timeout=TIMEOUT)


def main():
    program = sys.argv[1]
    runtime = tempfile.mkdtemp(prefix="orvane-runtime-")
    os.chmod(runtime, 0o700)
    failures = []
    display = f":{free_display_number()}"
    cases = [
        ("no display", {}, "orvane: cannot open display: DISPLAY is not set"),
        ("a display nobody answers", {"DISPLAY": display},
         f'orvane: cannot open display "{display}"'),
        ("X chosen by the session", {"DISPLAY": display, "XDG_SESSION_TYPE": "x11"},
         f'orvane: cannot open display "{display}"'),
        ("Wayland chosen, compositor missing",
         {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "wayland-9", "XDG_RUNTIME_DIR": runtime},
         'orvane: cannot connect to Wayland display "wayland-9"'),
        ("Wayland session, neither display there",
         {"XDG_SESSION_TYPE": "wayland", "DISPLAY": display, "XDG_RUNTIME_DIR": runtime},
         f'orvane: cannot connect to Wayland display "wayland-0"; cannot open display "{display}"'),
    ]
    try:
        for name, environment, expected in cases:
            result = run(program, environment)
            if result.returncode != 1:
                failures.append(f"{name}: status {result.returncode}, not 1")
            if result.stderr != expected + "\n":
                failures.append(f"{name}: standard error {result.stderr!r}, not {expected!r}")
            print(f"no_display: {name}: status {result.returncode}, {result.stderr.strip()!r}")

        # A compositor that answers: the program starts and keeps running.
        if shutil.which("weston"):
            weston = subprocess.Popen(
                ["weston", "--backend=headless-backend.so", "--socket=wayland-orvane", "--idle-time=0"],
                env=dict(os.environ, XDG_RUNTIME_DIR=runtime),
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                deadline = time.monotonic() + TIMEOUT
                while not os.path.exists(os.path.join(runtime, "wayland-orvane")):
                    if time.monotonic() > deadline or weston.poll() is not None:
                        raise AssertionError("weston did not start")
                    time.sleep(0.05)
                started = subprocess.Popen(
                    [program], env={"PATH": os.environ.get("PATH", ""), "XDG_RUNTIME_DIR": runtime,
                                    "WAYLAND_DISPLAY": "wayland-orvane", "DISPLAY": display},
                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                try:
                    started.wait(3)
                    failures.append(f"with a compositor: ended with status {started.returncode}: "
                                    f"{started.stderr.read()!r}")
                except subprocess.TimeoutExpired:
                    print("no_display: with a compositor: running")
                finally:
                    started.kill()
                    started.wait()
            finally:
                weston.terminate()
                weston.wait(10)
        else:
            print("no_display: weston is missing; the case with a compositor is left out")
    finally:
        shutil.rmtree(runtime, True)

    for failure in failures:
        print(f"no_display: FAILED: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
