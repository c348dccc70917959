#!/usr/bin/python3
"""Copying the result line out of the real program, under Xvfb with a window manager.

As a person does it: a right click on the red result line opens a menu offering Copy, and
choosing it puts the line's whole text on the X clipboard (read back with xclip). Text
dragged over with the mouse is selected, and Copy then takes only the selection. The field
that has the focus keeps it, with its selection, through all of this, and Tab goes on from
that field, never to the line. The window is read over AT-SPI.

    e2e_copy.py     (ORVANE_EXE names the program)
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop as xs  # noqa: E402

VECTOR = "VECTOR = (0.60/0.80/0.00)"
ROUNDED = "Rounded To 2 Decimal Places"


def clipboard_text():
    return subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                          timeout=10).stdout.decode("utf-8", "replace")


def selections(acc, field):
    text = field.queryText()
    return [tuple(text.getSelection(i)) for i in range(text.getNSelections())]


def visible_windows(pid):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", ""],
                           capture_output=True, text=True, timeout=30).stdout.split()
    return set(found)


def geometry(window):
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True,
                          timeout=30, check=True).stdout
    values = {}
    for line in info.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
            int(values["Width"]), int(values["Height"]))


def copy_from_menu(program, line):
    """Right-clicks the line and chooses Copy, the menu's one item, with the mouse. Qt
    leaves its menus out of the accessibility tree (the in-process test reads the menu's
    items); here the menu is the program's new window on the X display."""
    pid = program.process.pid
    before = visible_windows(pid)
    x, y, w, h = program.device_rect(line)
    xs.xdotool("mousemove", "--sync", x + 6, y + h // 2, "click", "3")
    menu = xs.wait_until(lambda: sorted(visible_windows(pid) - before), 30,
                         "the line's context menu")
    if len(menu) != 1:
        raise xs.DesktopError(f"{len(menu)} windows opened on a right click")
    mx, my, mw, mh = geometry(menu[0])
    xs.xdotool("mousemove", "--sync", mx + mw // 2, my + mh // 2, "click", "1")
    xs.wait_until(lambda: not (visible_windows(pid) - before), 30, "the menu to close")


def expect_focus_kept(program, field, selection):
    acc = program.acc
    xs.wait_until(lambda: acc.is_focused(field), 30, f"the focus back in {field.name}")
    if selections(acc, field) != selection:
        raise xs.DesktopError(f"{field.name} selects {selections(acc, field)}, not {selection}")


def scenario(program, clipboard):
    acc = program.acc
    from_x, to_x, to_y, to_z = program.fields[0], program.fields[3], program.fields[4], program.fields[5]

    xs.xdotool("key", "--delay", "50", "Tab", "Tab", "Tab")
    xs.wait_until(lambda: acc.is_focused(to_x), 30, "the focus in To X")
    xs.xdotool("key", "3", "Return")
    xs.wait_until(lambda: acc.is_focused(to_y), 30, "the focus in To Y")
    xs.xdotool("key", "4", "Return")
    program.wait_lines((VECTOR, ROUNDED))
    xs.wait_until(lambda: acc.is_focused(to_z), 30, "the focus in To Z")
    expect_focus_kept(program, to_z, [(0, 1)])
    clipboard.set("untouched")

    # Nothing selected: Copy takes the whole line.
    copy_from_menu(program, program.result_line)
    xs.wait_until(lambda: clipboard_text() == VECTOR, 30, f"the clipboard to hold {VECTOR!r}")
    expect_focus_kept(program, to_z, [(0, 1)])
    print(f"Copy on the result line: the clipboard holds {VECTOR!r}; To Z keeps the focus and its selection")

    # A drag from the middle of the line to past its end selects the end of the text.
    x, y, w, h = program.device_rect(program.result_line)
    xs.xdotool("mousemove", "--sync", x + w // 2, y + h // 2, "mousedown", "1",
               "mousemove", "--sync", x + w - 10, y + h // 2,
               "mousemove", "--sync", x + w + 30, y + h // 2, "mouseup", "1")
    copy_from_menu(program, program.result_line)
    copied = xs.wait_until(lambda: (lambda t: t if t != VECTOR else None)(clipboard_text()), 30,
                           "the clipboard to change")
    if not (0 < len(copied) < len(VECTOR) and VECTOR.endswith(copied)):
        raise xs.DesktopError(f"Copy after a selection gave {copied!r}, not the end of {VECTOR!r}")
    expect_focus_kept(program, to_z, [(0, 1)])
    print(f"a selection dragged over the line's end, then Copy: the clipboard holds {copied!r}")

    # The line never takes the focus: Tab from To Z goes round to From X.
    xs.xdotool("key", "Tab")
    xs.wait_until(lambda: acc.is_focused(from_x), 30, "the focus in From X")
    if program.lines() != (VECTOR, ROUNDED):
        raise xs.DesktopError(f"the lines changed: {program.lines()!r}")
    print("Tab from To Z: From X")

    code = program.close()
    if code != 0:
        raise xs.DesktopError(f"the program ended with exit code {code}")
    print("closed the window: exit code 0")


def main():
    xs.run_under_session_bus()
    clipboard = xs.Clipboard()
    try:
        with xs.Desktop() as desk:
            acc = xs.Accessibility()
            program = xs.Program(desk, acc, log_path="program-copy.log")
            try:
                scenario(program, clipboard)
            finally:
                clipboard.close()
                program.kill()
    except (xs.DesktopError, subprocess.SubprocessError) as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
