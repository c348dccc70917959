#!/usr/bin/env python3
"""The real program on screens of 96, 144 and 192 dots per inch, under Xvfb.

The resolution reaches the program as an X desktop sets it (Xft.dpi; here through Qt's
QT_FONT_DPI, which stands for it), and Qt scales the whole window by dpi / 96. For each
resolution the test checks, over AT-SPI and on the screen's pixels:
  - the window's client area on the X display is its logical size times the scale;
  - every component lies inside the client area;
  - every label shows ink of its own colour (it is drawn, on black) in its place;
and writes screenshots of the window, at start-up and showing a vector, as
highdpi-<dpi>-start.png and highdpi-<dpi>-vector.png in the working directory, for a
person to look at. (tst_highdpi checks in-process that no label cuts its text.)

    highdpi.py [DPI...]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import desktop as xs  # noqa: E402

# The label colours of the window, as tests of a pixel: anti-aliased strokes on black keep
# the hue while losing brightness.
COLOURS = {"lime": lambda r, g, b: g > 100 and r < 60 and b < 60,
           "yellow": lambda r, g, b: r > 100 and g > 100 and b < 60,
           "red": lambda r, g, b: r > 100 and g < 60 and b < 60,
           "magenta": lambda r, g, b: r > 100 and b > 100 and g < 60}
LABEL_COLOURS = {"FROM POINT ": "lime", "TO POINT": "lime", "X": "yellow", "Y": "yellow",
                 "Z": "yellow", "VECTOR = (-0.58/-0.58/-0.58)": "red",
                 "NO VECTOR - SAME POINT": "red", "Rounded To 2 Decimal Places": "magenta"}


def inside(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return ox <= x and oy <= y and x + w <= ox + ow and y + h <= oy + oh


def x_client_geometry():
    g = dict(line.split("=") for line in
             xs.xdotool("getactivewindow", "getwindowgeometry", "--shell").split())
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


def check_labels(desktop, program, failures, dpi):
    for label in program.acc.labels(program.window):
        text = program.acc.name(label)
        if not text.strip():
            continue
        colour = COLOURS[LABEL_COLOURS[text]]
        width, height, rows = desktop.pixels(program.device_rect(label))
        ink = sum(1 for row in rows for i in range(0, len(row), 3) if colour(*row[i:i + 3]))
        # A glyph stroke of the label's colour, at least, in the label's place.
        if ink < 10 * (dpi / 96) ** 2:
            failures.append(f"{dpi} dpi: label {text!r} shows {ink} pixels of its colour")


def check_dpi(desktop, acc, dpi):
    failures = []
    scale = dpi / 96
    program = xs.Program(desktop, acc, {"QT_FONT_DPI": str(dpi)}, f"highdpi-{dpi}.log", scale)
    try:
        program.wait_lines(("NO VECTOR - SAME POINT", " "))
        client = acc.extents(program.window)
        x_client = x_client_geometry()
        expected = tuple(round(v * scale) for v in client[2:])
        if any(abs(a - b) > 1 for a, b in zip(x_client[2:], expected)):
            failures.append(f"{dpi} dpi: the client area is {x_client[2:]} device pixels, "
                            f"not {expected} ({client[2:]} at {scale}x)")
        components = program.fields + acc.labels(program.window)
        if len(components) != 16:
            failures.append(f"{dpi} dpi: {len(components)} components over AT-SPI, not 16")
        for component in components:
            rect = acc.extents(component)
            if not inside(rect, client):
                failures.append(f"{dpi} dpi: {component.name!r} at {rect} leaves the client "
                                f"area {client}")
        check_labels(desktop, program, failures, dpi)
        # the client area with the frame around it, roughly
        frame = x_client[0] - 10, x_client[1] - 40, x_client[2] + 20, x_client[3] + 50
        desktop.screenshot(f"highdpi-{dpi}-start.png", frame)

        program.click(program.fields[3])
        xs.xdotool("key", "--delay", "0", "ctrl+a", "minus", "1", "Tab", "minus", "1", "Tab",
                   "minus", "1", "Return")
        program.wait_lines(("VECTOR = (-0.58/-0.58/-0.58)", "Rounded To 2 Decimal Places"))
        check_labels(desktop, program, failures, dpi)
        desktop.screenshot(f"highdpi-{dpi}-vector.png", frame)
        code = program.close()
        if code != 0:
            failures.append(f"{dpi} dpi: exit code {code}")
    finally:
        program.kill()
    for failure in failures:
        print(f"highdpi: FAILED: {failure}", flush=True)
    print(f"highdpi: {dpi} dpi: screenshots in {os.path.abspath(f'highdpi-{dpi}-start.png')} "
          f"and -vector.png", flush=True)
    return not failures


def main():
    resolutions = [int(a) for a in sys.argv[1:]] or [96, 144, 192]
    xs.run_under_session_bus()
    with xs.Desktop(1280, 1024) as desktop:
        acc = xs.Accessibility()
        results = [check_dpi(desktop, acc, dpi) for dpi in resolutions]
    print(f"highdpi: {results.count(True)} passed, {results.count(False)} failed")
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
