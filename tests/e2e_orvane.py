#!/usr/bin/python3
"""Drives the real Orvane program as a person and a screen reader would.

It starts its own virtual X display (Xvfb), a window manager (openbox) and a D-Bus session
with the accessibility bus, runs the program there with Qt's accessibility switched on,
types with real X key events (xdotool) and reads the window back over AT-SPI (pyatspi):

  start-up state, a coordinate typed and Enter, a bad text and its error box, OK,
  closing the window, exit code 0.

The program is given Qt's own options on its command line (-platform offscreen, -reverse);
it must ignore them, or its window would never reach the X display.

Usage: e2e_orvane.py PATH/TO/orvane
Every wait is bounded, and everything the test starts is ended when it stops."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

WHOLE_RUN_SECONDS = 150
WAIT_SECONDS = 20

PROMPT = "PRESS ENTER"
SAME_POINT = "NO VECTOR - SAME POINT"
ROUNDED = "Rounded To 2 Decimal Places"


class Failure(Exception):
    pass


def wait_for(what, probe, seconds=WAIT_SECONDS):
    """Polls probe() until it returns something true, and returns that."""
    deadline = time.monotonic() + seconds
    last = None
    while time.monotonic() < deadline:
        try:
            last = probe()
        except Exception as error:  # the accessible tree changes under our feet
            last = error
        if last and not isinstance(last, Exception):
            return last
        time.sleep(0.05)
    raise Failure(f"timed out waiting for {what} (last seen: {last!r})")


def start_display(processes):
    """Starts Xvfb on a display number it picks itself; returns the DISPLAY value."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    processes.append(xvfb)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                raise Failure("Xvfb ended without telling its display number")
            number += chunk
    return ":" + number.decode().strip()


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], check=True, capture_output=True, text=True,
                          timeout=WAIT_SECONDS).stdout.strip()


def x_windows_named(name, pid):
    found = subprocess.run(["xdotool", "search", "--all", "--pid", str(pid), "--name", f"^{name}$"],
                           capture_output=True, text=True, timeout=WAIT_SECONDS).stdout.split()
    return [int(w) for w in found]


def active_x_window():
    try:
        return int(xdotool("getactivewindow"))
    except (subprocess.CalledProcessError, ValueError):
        return None


def inside_session(program):
    """Runs within the D-Bus session, with DISPLAY set: the window manager, the program,
    the scenario."""
    import pyatspi

    processes = []
    try:
        processes.append(subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL))
        # A window mapped before the window manager runs would never be managed.
        wait_for("the window manager", lambda: "window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True,
            timeout=WAIT_SECONDS).stdout)
        environment = dict(os.environ)
        environment.pop("AT_SPI_BUS_ADDRESS", None)  # Qt skips AT-SPI when it is set
        environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        environment["QT_QPA_PLATFORM"] = "xcb"
        environment["LANG"] = "C.UTF-8"
        environment.pop("LC_ALL", None)
        environment.pop("LC_NUMERIC", None)
        orvane = subprocess.Popen([program, "-platform", "offscreen", "-reverse"], env=environment)
        processes.append(orvane)

        main_window = wait_for("the window on the X display",
                               lambda: x_windows_named("Orvane", orvane.pid))[0]
        wait_for("the window to be active", lambda: active_x_window() == main_window)
        if xdotool("getwindowname", str(main_window)) != "Orvane":
            raise Failure("the window's title is not exactly 'Orvane'")

        def application():
            desktop = pyatspi.Registry.getDesktop(0)
            for index in range(desktop.childCount):
                app = desktop.getChildAtIndex(index)
                if app is not None and app.get_process_id() == orvane.pid:
                    return app
            return None

        app = wait_for("the program on the accessibility bus", application)

        def walk(node, depth=0):
            if node is None or depth > 20:
                return
            yield node
            for index in range(node.childCount):
                yield from walk(node.getChildAtIndex(index), depth + 1)

        def nodes(role):
            return [n for n in walk(app) if n.getRole() == role]

        def label_texts():
            return [n.name for n in nodes(pyatspi.ROLE_LABEL)]

        def field(name):
            for node in nodes(pyatspi.ROLE_TEXT):
                if node.name == name:
                    return node
            raise Failure(f"no field named {name!r}")

        def has_focus(name):
            return field(name).getState().contains(pyatspi.STATE_FOCUSED)

        def field_text(name):
            text = field(name).queryText()
            return text.getText(0, text.characterCount)

        def expect_lines(result, note):
            def probe():
                texts = label_texts()
                return texts if result in texts and note in texts else None
            return wait_for(f"result line {result!r} and note line {note!r}", probe)

        # Start-up: the first activation has recalculated, Edit1 has the focus.
        expect_lines(SAME_POINT, " ")
        wait_for("the focus in From X", lambda: has_focus("From X"))
        print("start-up: same point, focus in From X")

        # Tab over to To X (its text selected), type 3: the prompt; Enter: the vector.
        xdotool("key", "--delay", "50", "Tab", "Tab", "Tab")
        wait_for("the focus in To X", lambda: has_focus("To X"))
        xdotool("type", "--delay", "50", "3")
        expect_lines(PROMPT, " ")
        xdotool("key", "Return")
        expect_lines("VECTOR = (1.00/0.00/0.00)", ROUNDED)
        wait_for("the focus in To Y", lambda: has_focus("To Y"))
        print("typed 3 into To X and Enter: VECTOR = (1.00/0.00/0.00)")

        # A bad text: one error box, active before any key goes to it.
        xdotool("type", "--delay", "50", "1x")
        wait_for("To Y to read 1x", lambda: field_text("To Y") == "1x")
        xdotool("key", "Return")
        message = "'1x' is not a valid floating point value."

        def box_window():
            windows = [w for w in x_windows_named("Orvane", orvane.pid) if w != main_window]
            return windows[0] if len(windows) == 1 and active_x_window() == windows[0] else None

        box = wait_for("the error box to be the active X window", box_window)

        def box_on_bus():
            for node in walk(app):
                if node.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG) and \
                        node.getState().contains(pyatspi.STATE_ACTIVE):
                    return node
            return None

        dialog = wait_for("the error box on the accessibility bus", box_on_bus)
        if dialog.name != "Orvane":
            raise Failure(f"the box's caption is {dialog.name!r}")
        texts = [n.name for n in walk(dialog) if n.getRole() == pyatspi.ROLE_LABEL]
        if message not in texts:
            raise Failure(f"the box does not read {message!r}: {texts!r}")
        buttons = [n.name for n in walk(dialog) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON]
        if buttons != ["OK"]:
            raise Failure(f"the box's buttons are {buttons!r}")
        expect_lines(PROMPT, " ")
        print(f"bad text: one box reading {message!r} with one OK button")

        xdotool("key", "Return")
        wait_for("the box to close", lambda: box not in x_windows_named("Orvane", orvane.pid))
        wait_for("the window to be active again", lambda: active_x_window() == main_window)
        wait_for("the focus back in To Y", lambda: has_focus("To Y"))
        if field_text("To Y") != "1x":
            raise Failure("the field lost the text that failed")
        expect_lines(PROMPT, " ")
        print("OK: the window is active again with the focus in To Y")

        # Closing the window ends the program with exit code 0.
        xdotool("key", "alt+F4")
        try:
            code = orvane.wait(timeout=WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end when its window was closed")
        if code != 0:
            raise Failure(f"the program ended with exit code {code}")
        print("closed the window: exit code 0")
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--inside-session":
        try:
            inside_session(sys.argv[2])
        except (Failure, subprocess.SubprocessError) as failure:
            print(f"FAIL: {failure}", file=sys.stderr)
            return 1
        return 0

    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    for tool in ("Xvfb", "openbox", "xdotool", "xprop", "dbus-run-session"):
        if not shutil.which(tool):
            print(f"FAIL: {tool} is not installed (scripts/deps.sh installs it)", file=sys.stderr)
            return 1

    processes = []
    session = None
    runtime_dir = tempfile.mkdtemp(prefix="orvane-e2e-")

    def give_up(signum, frame):
        raise Failure(f"the whole run took longer than {WHOLE_RUN_SECONDS} s")

    signal.signal(signal.SIGALRM, give_up)
    signal.alarm(WHOLE_RUN_SECONDS)
    try:
        display = start_display(processes)
        environment = dict(os.environ)
        environment["DISPLAY"] = display
        for name in ("AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            environment.pop(name, None)
        environment["XDG_RUNTIME_DIR"] = runtime_dir
        session = subprocess.Popen(
            ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__),
             "--inside-session", program],
            env=environment, start_new_session=True)
        code = session.wait()
        signal.alarm(0)
        print("PASS" if code == 0 else "FAIL")
        return code
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    finally:
        signal.alarm(0)
        if session is not None and session.poll() is None:
            os.killpg(session.pid, signal.SIGTERM)
            try:
                session.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(session.pid, signal.SIGKILL)
                session.wait()
        for process in processes:
            if process.poll() is None:
                process.terminate()
                process.wait()
        shutil.rmtree(runtime_dir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
