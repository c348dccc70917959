#!/usr/bin/python3
"""The real program on Qt's Wayland platform plugin, driven as a person and read as a
screen reader would.

A Wayland compositor (weston) runs as a window of the virtual X display (its X11 backend)
and gives the program a seat: the X key presses and clicks that xdotool sends to weston's
window reach the program as Wayland input. The program runs with QT_QPA_PLATFORM=wayland,
a private compositor socket and no X display of its own; its window is read back over
AT-SPI, which talks over the session bus whatever the display, and on the screen's pixels.

  start-up: the client area is 227 x 150, the first recalculation has run, From X has the
  focus; 3 typed into To X and Enter; a bad text and its one error box; OK; closing the
  window with its close button ends the program with exit code 0.

    e2e_wayland.py [--screenshot PATH]     (ORVANE_EXE names the program)
"""

import argparse
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop as xs  # noqa: E402

PROMPT = "PRESS ENTER"
SAME_POINT = "NO VECTOR - SAME POINT"
ROUNDED = "Rounded To 2 Decimal Places"
CLIENT_SIZE = (227, 150)
# weston's desktop shell keeps a panel along the top of its output.
PANEL_HEIGHT = 32


class Weston:
    """weston with its X11 backend, as a window of the Desktop; use as a context manager."""

    def __init__(self, desk, width=640, height=480, log_path="weston.log"):
        self.desk, self.width, self.height = desk, width, height
        self.log_path = log_path
        self.socket = f"orvane-wayland-{os.getpid()}"
        self.process = None
        self.x_window = None

    def __enter__(self):
        runtime = os.environ["XDG_RUNTIME_DIR"]
        # The pointer waits outside the compositor's window until a click needs it.
        xs.xdotool("mousemove", "--sync", 0, 0)
        env = self.desk.env()
        env.pop("WAYLAND_DISPLAY", None)
        # No screen lock, and no on-screen keyboard: weston's would slide up over the
        # window whenever a field takes the focus, and take the clicks meant for it.
        config = os.path.join(runtime, "weston.ini")
        with open(config, "w") as f:
            f.write("[core]\nidle-time=0\n\n[input-method]\npath=\n")
        with open(self.log_path, "w") as log:
            self.process = subprocess.Popen(
                ["weston", "--backend=x11-backend.so", f"--socket={self.socket}",
                 f"--width={self.width}", f"--height={self.height}", f"--config={config}"],
                env=env, stdout=log, stderr=log)
        xs.wait_until(lambda: os.path.exists(os.path.join(runtime, self.socket)), 60,
                      "weston's socket")
        found = xs.wait_until(lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--class", "^Weston Compositor$"],
            capture_output=True, text=True, timeout=60).stdout.split(), 60, "weston's window")
        self.x_window = found[0]
        # Its X window has the keyboard, so that key presses reach the compositor's seat.
        xs.xdotool("windowactivate", "--sync", self.x_window)
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return False

    def client_env(self):
        """The program's environment: Qt's Wayland plugin on this compositor, and no X
        display to fall back on."""
        env = {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": self.socket, "DISPLAY": ""}
        # In the sanitizer build: Mesa's driver, which the EGL library loads for Qt's buffer
        # integration and unloads again, leaves its stack frames unnamed; only a full unwind
        # reaches the EGL library that tests/lsan.supp names.
        if "ASAN_OPTIONS" in os.environ:
            env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"] + ":fast_unwind_on_malloc=0"
        return env

    def origin(self):
        """Where the compositor's output lies on the X screen."""
        # Absolute: xdotool gives the position inside the window manager's frame.
        info = subprocess.run(["xwininfo", "-id", self.x_window], capture_output=True,
                              text=True, timeout=60, check=True).stdout
        corner = dict(re.findall(r"Absolute upper-left (X|Y):\s+(-?\d+)", info))
        return int(corner["X"]), int(corner["Y"])

    def output_pixels(self):
        x, y = self.origin()
        return self.desk.pixels((x, y, self.width, self.height))

    def click(self, x, y, button=1):
        """Clicks at a point of the compositor's output. The pointer comes in from outside
        the compositor's window and rests before it presses: weston takes the pointer's
        place from its entering the window, and a pointer that was inside already can be
        taken to be at the output's corner."""
        ox, oy = self.origin()
        xs.xdotool("mousemove", "--sync", 0, 0, "sleep", "0.3",
                   "mousemove", "--sync", ox + x, oy + y, "sleep", "0.3", "click", button)


def client_area(weston):
    """The window's client area on the compositor's output, as (x, y, width, height): the
    bounding box of the long runs of pure black, which only the window's own background
    makes (the fields, the lines' glyphs and the pointer break no such box)."""
    width, height, rows = weston.output_pixels()
    left = top = right = bottom = None
    for y in range(PANEL_HEIGHT, height):
        row = rows[y]
        run_start = None
        for x in range(width + 1):
            black = x < width and row[3 * x:3 * x + 3] == b"\0\0\0"
            if black and run_start is None:
                run_start = x
            elif not black and run_start is not None:
                if x - run_start >= 100:
                    left = run_start if left is None else min(left, run_start)
                    right = x if right is None else max(right, x)
                    top = y if top is None else top
                    bottom = y + 1
                run_start = None
    if left is None:
        return None
    return left, top, right - left, bottom - top


def run(options):
    with xs.Desktop() as desk, Weston(desk) as weston:
        acc = xs.Accessibility()
        program = xs.Program(desk, acc, env=weston.client_env(), log_path="program-wayland.log")
        try:
            scenario(weston, acc, program, options)
        except BaseException:
            print(program.output(), file=sys.stderr)
            raise
        finally:
            program.kill()


def scenario(weston, acc, program, options):
    from_x, to_x, to_y = program.fields[0], program.fields[3], program.fields[4]

    # Start-up: the first activation has recalculated, From X has the focus, and the
    # window shows its client area at the one size, inside Qt's own frame.
    program.wait_lines((SAME_POINT, " "))
    xs.wait_until(lambda: acc.is_focused(from_x), 30, "the focus in From X")
    # Until the compositor has drawn the window, the output may show anything.
    seen = []

    def window_drawn():
        seen.append(client_area(weston))
        return seen[-1] if seen[-1] and seen[-1][2:] == CLIENT_SIZE else None

    try:
        area = xs.wait_until(window_drawn, 30, "the window's client area", interval=0.2)
    except xs.DesktopError:
        raise xs.DesktopError(f"the client area is not 227 x 150: {seen[-1]} (x, y, width, height)")
    if options.screenshot:
        x, y, w, h = area
        ox, oy = weston.origin()
        # With Qt's title bar and borders.
        program.desktop.screenshot(options.screenshot, (ox + x - 10, oy + y - 40, w + 20, h + 50))
        print(f"screenshot: {options.screenshot}")
    print(f"start-up: {SAME_POINT!r}, focus in From X, client area {area[2]} x {area[3]}")

    # Tab over to To X (its text selected), type 3: the prompt; Enter: the vector.
    xs.xdotool("key", "--delay", "50", "Tab", "Tab", "Tab")
    xs.wait_until(lambda: acc.is_focused(to_x), 30, "the focus in To X")
    xs.xdotool("key", "3")
    program.wait_lines((PROMPT, " "))
    xs.xdotool("key", "Return")
    program.wait_lines(("VECTOR = (1.00/0.00/0.00)", ROUNDED))
    xs.wait_until(lambda: acc.is_focused(to_y), 30, "the focus in To Y")
    print("typed 3 into To X and Enter: VECTOR = (1.00/0.00/0.00), focus in To Y")

    # A bad text: one error box, active, with the message and one OK button.
    xs.xdotool("key", "--delay", "50", "1", "x")
    xs.wait_until(lambda: acc.text(to_y) == "1x", 30, "To Y to read 1x")
    xs.xdotool("key", "Return")
    box, texts = program.wait_box()
    message = "'1x' is not a valid floating point value."
    if message not in texts:
        raise xs.DesktopError(f"the box does not read {message!r}: {texts!r}")
    if acc.name(box) != "Orvane":
        raise xs.DesktopError(f"the box's caption is {acc.name(box)!r}")
    buttons = [acc.name(b) for b in acc.descendants(box, acc.pyatspi.ROLE_PUSH_BUTTON)]
    if buttons != ["OK"]:
        raise xs.DesktopError(f"the box's buttons are {buttons!r}")
    if len(acc.boxes(program.app)) != 1:
        raise xs.DesktopError("more than one box is open")
    print(f"bad text: one box reading {message!r} with one OK button")

    xs.xdotool("key", "Return")
    program.wait_no_box()
    xs.wait_until(lambda: acc.is_active(program.window), 30, "the window to be active again")
    xs.wait_until(lambda: acc.is_focused(to_y), 30, "the focus back in To Y")
    if acc.text(to_y) != "1x":
        raise xs.DesktopError("To Y lost the text that failed")
    program.wait_lines((PROMPT, " "))
    print("OK: the window is active again with the focus in To Y")

    # The close button of Qt's title bar: 18 pixels wide, 8 from the frame's right edge,
    # centred in the 30-pixel bar; the frame's border is 3 pixels.
    x, y, w, h = client_area(weston)
    weston.click(x + w + 3 - 8 - 9, y - 15)
    try:
        code = program.process.wait(30)
    except subprocess.TimeoutExpired:
        raise xs.DesktopError("the program did not end when its close button was clicked")
    if code != 0:
        raise xs.DesktopError(f"the program ended with exit code {code}")
    print("closed the window: exit code 0")


def main():
    xs.run_under_session_bus()
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--screenshot", help="write a picture of the window to this PNG file")
    options = parser.parse_args()
    try:
        run(options)
    except (xs.DesktopError, subprocess.SubprocessError) as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
