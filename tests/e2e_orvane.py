#!/usr/bin/python3
"""Drives the real Orvane program as a person and a screen reader would, on the virtual
desktop of tests/desktop.py (real X key events, the window read back over AT-SPI):

  start-up state, a coordinate typed and Enter, a bad text and its error box, OK,
  closing the window, exit code 0.

The program is given Qt's own options on its command line (-platform offscreen, -reverse);
it must ignore them, or its window would never reach the X display.

Usage: e2e_orvane.py PATH/TO/orvane"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop as xs  # noqa: E402

WHOLE_RUN_SECONDS = 150

PROMPT = ("PRESS ENTER", " ")
SAME_POINT = ("NO VECTOR - SAME POINT", " ")
MESSAGE = "'1x' is not a valid floating point value."


def active_x_window():
    try:
        return xs.xdotool("getactivewindow").strip()
    except xs.DesktopError:
        return None


def scenario(desktop, acc, program_path):
    env = {"LANG": "C.UTF-8", "LC_ALL": None, "LC_NUMERIC": None}
    program = xs.Program(desktop, acc, env, "e2e_orvane.log", program=program_path,
                         args=["-platform", "offscreen", "-reverse"])
    try:
        from_x, to_x, to_y = program.fields[0], program.fields[3], program.fields[4]
        windows = xs.x_windows(program.process.pid)
        if len(windows) != 1:
            raise xs.DesktopError(f"{len(windows)} X windows titled exactly 'Orvane', not one")
        main_window = windows[0]
        xs.wait_until(lambda: active_x_window() == main_window, 20, "the window to be active")

        # Start-up: the first activation has recalculated, From X has the focus.
        program.wait_lines(SAME_POINT)
        xs.wait_until(lambda: acc.is_focused(from_x), 20, "the focus in From X")
        print("start-up: same point, focus in From X")

        # Tab over to To X (its text selected), type 3: the prompt; Enter: the vector.
        xs.xdotool("key", "--delay", "50", "Tab", "Tab", "Tab")
        xs.wait_until(lambda: acc.is_focused(to_x), 20, "the focus in To X")
        xs.xdotool("key", "3")
        program.wait_lines(PROMPT)
        xs.xdotool("key", "Return")
        program.wait_lines(("VECTOR = (1.00/0.00/0.00)", "Rounded To 2 Decimal Places"))
        xs.wait_until(lambda: acc.is_focused(to_y), 20, "the focus in To Y")
        print("typed 3 into To X and Enter: VECTOR = (1.00/0.00/0.00)")

        # A bad text: one error box, the active X window before any key goes to it.
        xs.xdotool("key", "--delay", "50", *xs.keys("1x"))
        xs.wait_until(lambda: acc.text(to_y) == "1x", 20, "To Y to read 1x")
        xs.xdotool("key", "Return")

        def box_window():
            others = [w for w in xs.x_windows(program.process.pid) if w != main_window]
            return others[0] if len(others) == 1 and active_x_window() == others[0] else None

        box_id = xs.wait_until(box_window, 20, "the error box to be the active X window")
        box, texts = program.wait_box(20)
        if box.name != "Orvane":
            raise xs.DesktopError(f"the box's caption is {box.name!r}")
        if MESSAGE not in texts:
            raise xs.DesktopError(f"the box does not read {MESSAGE!r}: {texts!r}")
        buttons = [b.name for b in acc.descendants(box, acc.pyatspi.ROLE_PUSH_BUTTON)]
        if buttons != ["OK"]:
            raise xs.DesktopError(f"the box's buttons are {buttons!r}")
        program.wait_lines(PROMPT)
        print(f"bad text: one box reading {MESSAGE!r} with one OK button")

        xs.xdotool("key", "Return")
        xs.wait_until(lambda: box_id not in xs.x_windows(program.process.pid), 20,
                      "the box to close")
        program.wait_no_box(20)
        xs.wait_until(lambda: active_x_window() == main_window, 20,
                      "the window to be active again")
        xs.wait_until(lambda: acc.is_focused(to_y), 20, "the focus back in To Y")
        if acc.text(to_y) != "1x":
            raise xs.DesktopError("the field lost the text that failed")
        program.wait_lines(PROMPT)
        print("OK: the window is active again with the focus in To Y")

        # Closing the window ends the program with exit code 0.
        code = program.close(20)
        if code != 0:
            raise xs.DesktopError(f"the program ended with exit code {code}")
        print("closed the window: exit code 0")
    finally:
        program.kill()


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    program_path = os.path.abspath(sys.argv[1])
    xs.run_under_session_bus()
    return xs.run_on_desktop(lambda desktop, acc: scenario(desktop, acc, program_path),
                             WHOLE_RUN_SECONDS)

if __name__ == "__main__":
    sys.exit(main())
