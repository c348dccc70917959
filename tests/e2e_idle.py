#!/usr/bin/env python3
"""An idle window costs nothing: the real program, with a field focused and nobody typing,
is not woken at all once the caret has stopped blinking, and the caret follows GNOME's
settings while the program runs.

Under Xvfb with a private D-Bus session and GSettings on dconf (tests/desktop.py), the
program runs in a GNOME session (XDG_CURRENT_DESKTOP=GNOME, where Qt loads its GTK theme
when it is installed) twice: once with AT-SPI off, once with it on. GNOME's caret settings
are set small, so that the harness is short: a 200 ms blink, stopped after 2 s.

A wake is a context switch of any of the program's threads (/proc/PID/task/*/status): a
thread that makes a system call or is woken switches, and one that stays blocked does not.
  - after the timeout, over a quiet interval: no wake, and no new thread;
  - a key press starts the blinking again (the program wakes at each blink), and it stops
    again after the timeout;
  - blinking turned off with gsettings while the program runs: no blinking after a key;
    turned on again: it blinks (in the second run);
  - with AT-SPI on, the program is exactly one application on the accessibility bus, the
    one that holds the window.
Under a cross build's emulator (ORVANE_EMULATOR), the emulator's own threads wake as they
please: the wakes are reported there, not checked.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop as xs  # noqa: E402

SCHEMA = "org.gnome.desktop.interface"
TIMEOUT_S = 2
PERIOD_MS = 200
QUIET_S = 1.0


def gsettings(key, value):
    subprocess.run(["gsettings", "set", SCHEMA, key, value], check=True, timeout=60)


def wakes(pid):
    """The context switches of each of the process's threads, by thread id."""
    counts = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as status:
                fields = dict(line.split(":", 1) for line in status if ":" in line)
        except FileNotFoundError:
            continue
        counts[task] = int(fields["voluntary_ctxt_switches"]) + int(fields["nonvoluntary_ctxt_switches"])
    return counts


def wakes_over(pid, seconds):
    """The wakes of all threads over the interval; a thread started meanwhile counts whole."""
    before = wakes(pid)
    time.sleep(seconds)
    after = wakes(pid)
    return sum(count - before.get(task, 0) for task, count in after.items())


class Run:
    def __init__(self, desk, emulated, label):
        self.desk, self.emulated, self.label = desk, emulated, label
        self.failures = []

    def expect(self, what, ok, detail, counts_wakes=True):
        print(f"e2e_idle: {self.label}: {what}: {detail}", flush=True)
        if not ok:
            if self.emulated and counts_wakes:
                print(f"e2e_idle: {self.label}: {what}: not checked under emulation", flush=True)
            else:
                self.failures.append(f"{self.label}: {what}: {detail}")

    def check_quiet(self, pid, what):
        count = wakes_over(pid, QUIET_S)
        self.expect(what, count == 0, f"{count} wakes in {QUIET_S} s")

    def check_blinking(self, pid, what):
        # Well inside the timeout, after the key's own handling: five blinks' time.
        time.sleep(0.3)
        count = wakes_over(pid, 5 * PERIOD_MS / 2000)
        self.expect(what, count >= 3, f"{count} wakes in {5 * PERIOD_MS / 2000} s")

    def scenario(self, pid, settings_too):
        """The caret stops, a key restarts it; then blinking off and on while running."""
        time.sleep(TIMEOUT_S + 0.5)
        self.check_quiet(pid, "idle after the timeout")
        xs.xdotool("key", "--clearmodifiers", "End")
        self.check_blinking(pid, "a key starts the blinking again")
        time.sleep(TIMEOUT_S)
        self.check_quiet(pid, "idle after the next timeout")
        if not settings_too:
            return

        gsettings("cursor-blink", "false")
        time.sleep(0.5)
        xs.xdotool("key", "--clearmodifiers", "End")
        time.sleep(0.3)
        self.check_quiet(pid, "blinking off: a key starts no blinking")
        gsettings("cursor-blink", "true")
        time.sleep(0.5)
        xs.xdotool("key", "--clearmodifiers", "End")
        self.check_blinking(pid, "blinking on again")
        time.sleep(TIMEOUT_S)
        self.check_quiet(pid, "idle after the timeout, blinking on")


def start(desk, env, log_path):
    """The program, once its window is on screen and active (the focus in its first field)."""
    with open(log_path, "w") as log:
        process = subprocess.Popen([xs.program_path()], env=desk.env(env), stdout=log, stderr=log)
    window = xs.wait_until(lambda: (xs.x_windows(process.pid) or [None])[0], 60, "the window")
    xs.wait_until(lambda: xs.xdotool("getactivewindow").strip() == window, 60, "the window to be active")
    return process


def main():
    xs.private_home()
    xs.run_under_session_bus()
    xs.private_home()
    emulated = bool(os.environ.get("ORVANE_EMULATOR"))
    gsettings("cursor-blink-time", str(PERIOD_MS))
    gsettings("cursor-blink-timeout", str(TIMEOUT_S))
    failures = []
    with xs.Desktop() as desk:
        session = {"XDG_CURRENT_DESKTOP": "GNOME", "LANG": "C.UTF-8"}

        # AT-SPI off: no client has asked for the accessibility bus, and Qt is not told to
        # register anyway.
        run = Run(desk, emulated, "AT-SPI off")
        process = start(desk, {**session, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": None}, "idle-off.log")
        try:
            run.scenario(process.pid, settings_too=False)
        finally:
            xs.stop_processes([process], 10)
        failures += run.failures

        run = Run(desk, emulated, "AT-SPI on")
        acc = xs.Accessibility()
        process = start(desk, session, "idle-on.log")
        try:
            # The window is on screen: Qt's bridge has registered the application by now,
            # and GTK's would have too.
            def applications():
                desktop = acc.pyatspi.Registry.getDesktop(0)
                found = []
                for i in range(desktop.childCount):
                    app = desktop.getChildAtIndex(i)
                    if app is not None and app.get_process_id() == process.pid:
                        found.append(app)
                return found

            def described():
                return [f"{acc.name(app)!r} with windows {[acc.name(w) for w in acc.windows(app)]}"
                        for app in applications()]

            try:
                xs.wait_until(lambda: described() == ["'Orvane' with windows ['Orvane']"], 20,
                              "one application holding the window")
            except xs.DesktopError:
                pass
            names = described()
            run.expect("applications of the process on the accessibility bus",
                       names == ["'Orvane' with windows ['Orvane']"], ", ".join(names) or "none",
                       counts_wakes=False)
            run.scenario(process.pid, settings_too=True)
        finally:
            xs.stop_processes([process], 10)
        failures += run.failures

    if failures:
        print("e2e_idle: FAILED:\n  " + "\n  ".join(failures))
        return 1
    print("e2e_idle: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
