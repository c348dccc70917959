#!/usr/bin/python3
"""The error box of the real program for long and right-to-left field texts, under Xvfb.

For each text the program is given it through the clipboard, as a person pastes, and
Enter. The box is then read over AT-SPI, as a screen reader does, and checked:
  - its text reads as the message (whole, or for a megabyte its quoted text with the
    middle left out, both ends and the sentence after the closing quote kept);
  - the box lies inside the screen, and its text inside the box;
  - Ctrl+C in the box puts the whole message on the clipboard.
Each box is saved as a picture, errorbox-<case>.png in the working directory (or in the
directory given with --shots), for a person to look at.

    e2e_errorbox.py [--shots DIRECTORY] [CASE...]     (ORVANE_EXE names the program)
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop as xs  # noqa: E402

SENTENCE = "' is not a valid floating point value."
CASES = {
    "1000-characters": "7" * 999 + "x",
    "right-to-left": "12 \u05e9\u05dc\u05d5\u05dd",
    "right-to-left-lines": "\u0661\u066b\u0665 \u0639\u062f\u062f " * 60,
    "1MB": "7" * (1024 * 1024 - 1) + "x",
}
SCREEN = (1024, 768)


def inside(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return ox <= x and oy <= y and x + w <= ox + ow and y + h <= oy + oh


def reads_as(shown, field):
    """Whether the box's text is the message, or the message with the middle of its field
    text left out."""
    message = "'" + field + SENTENCE
    if shown == message:
        return True
    if not shown.startswith("'") or not shown.endswith(SENTENCE) or "\u2026" not in shown:
        return False
    head, _, tail = shown[1:-len(SENTENCE)].rpartition("\u2026")
    return bool(head) and bool(tail) and field.startswith(head) and field.endswith(tail)


def clipboard_text():
    return subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                          timeout=30).stdout.decode("utf-8", errors="replace")


def check_case(desktop, program, clipboard, name, field, shots):
    failures = []
    # After a box the focus is back in To X; a click there would calculate again and
    # bring up the box of the text it still holds.
    to_x = program.fields[3]
    if not program.acc.is_focused(to_x):
        program.click(to_x)
    clipboard.set(field)
    xs.xdotool("key", "--clearmodifiers", "ctrl+a", "ctrl+v")
    xs.wait_until(lambda: to_x.queryText().characterCount == len(field), 60,
                  f"the pasted {name} text in To X")
    xs.xdotool("key", "Return")
    box, texts = program.wait_box()
    if not any(reads_as(t, field) for t in texts):
        failures.append(f"{name}: the box reads {[t[:120] for t in texts]!r}")
    if len(field) > 100_000 and not any("\u2026" in t for t in texts):
        failures.append(f"{name}: a megabyte shown without leaving anything out")

    box_rect = program.acc.extents(box)
    if not inside(box_rect, (0, 0) + SCREEN):
        failures.append(f"{name}: the box at {box_rect} leaves the screen {SCREEN}")
    for label in program.acc.labels(box):
        rect = program.acc.extents(label)
        if program.acc.name(label) and not inside(rect, box_rect):
            failures.append(f"{name}: the text at {rect} leaves the box at {box_rect}")

    clipboard.close()
    xs.xdotool("key", "--clearmodifiers", "ctrl+c")
    message = "'" + field + SENTENCE
    try:
        xs.wait_until(lambda: clipboard_text() == message, 30, "the message on the clipboard")
    except xs.DesktopError:
        got = clipboard_text()
        failures.append(f"{name}: Ctrl+C copied {len(got)} characters ({got[:60]!r}...), "
                        f"not the {len(message)} of the message")

    x, y, w, h = box_rect
    path = os.path.join(shots, f"errorbox-{name}.png")
    # The box with its frame and title bar.
    desktop.screenshot(path, (x - 8, y - 32, w + 16, h + 40))
    print(f"e2e_errorbox: {name}: box {w}x{h} at {x},{y}, picture in {os.path.abspath(path)}",
          flush=True)

    xs.xdotool("key", "Return")
    program.wait_no_box()
    return failures


def main():
    args = sys.argv[1:]
    shots = "."
    if args[:1] == ["--shots"]:
        shots, args = args[1], args[2:]
    names = args or list(CASES)
    xs.run_under_session_bus()
    failures = []
    with xs.Desktop(*SCREEN) as desktop:
        acc = xs.Accessibility()
        program = xs.Program(desktop, acc, {"LANG": "C.UTF-8"}, "e2e_errorbox.log")
        clipboard = xs.Clipboard()
        try:
            program.wait_lines(("NO VECTOR - SAME POINT", " "))
            for name in names:
                failures += check_case(desktop, program, clipboard, name, CASES[name], shots)
            code = program.close()
            if code != 0:
                failures.append(f"exit code {code}")
        except Exception:
            desktop.screenshot(os.path.join(shots, "errorbox-failure.png"))
            print(program.output()[-4000:])
            raise
        finally:
            clipboard.close()
            program.kill()
    for failure in failures:
        print(f"e2e_errorbox: FAILED: {failure}", flush=True)
    print(f"e2e_errorbox: {len(names)} boxes, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
