#!/usr/bin/env python3
"""Leak check of a scripted session of the real program, built with AddressSanitizer.

Under Xvfb, the program is started, recalculates a few times (Enter, the keypad's Enter,
a click), fails twice (a text that is not a number, a coordinate that overflows) and shows
each failure in its error box, which is answered (OK clicked, Escape), and is closed with
the window manager's shortcut. LeakSanitizer checks the heap when the program ends: the
program must end with exit code 0 and no sanitizer report.

A control run first loads a small library that leaks one block (LEAKPROBE, built beside
the program) and must see LeakSanitizer report it: the check is not silently off.

    leaks.py            ORVANE_EXE names the program, LEAKPROBE the library
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import desktop as xs  # noqa: E402

REPORTS = ("LeakSanitizer", "AddressSanitizer", "runtime error:")


def asan_options(extra=""):
    options = os.environ.get("ASAN_OPTIONS", "")
    options = ":".join(o for o in options.split(":") if o and not o.startswith("detect_leaks"))
    return ":".join(o for o in (options, "detect_leaks=1", extra) if o)


def control(desktop, acc):
    env = {"LD_PRELOAD": os.environ["LEAKPROBE"],
           # The probe is loaded ahead of the sanitizer's runtime, which it would refuse.
           "ASAN_OPTIONS": asan_options("verify_asan_link_order=0")}
    program = xs.Program(desktop, acc, env, "leaks-control.log")
    try:
        program.wait_lines(("NO VECTOR - SAME POINT", " "))
        code = program.close()
    finally:
        program.kill()
    output = program.output()
    if code == 0 or "LeakSanitizer: detected memory leaks" not in output or "LeakOneBlock" not in output:
        raise AssertionError(f"LeakSanitizer did not report the planted leak (exit code {code}):"
                             f" is this the sanitizer build?\n{output[-3000:]}")
    print("leaks: control: the planted leak is reported", flush=True)


def enter_text(field_text, key="Return"):
    xs.xdotool("key", "--clearmodifiers", "--delay", "0", "ctrl+a", *xs.keys(field_text), key)


def session(desktop, acc):
    program = xs.Program(desktop, acc, {"ASAN_OPTIONS": asan_options()}, "leaks-session.log")
    try:
        to_x, to_y, to_z = program.fields[3:]
        program.wait_lines(("NO VECTOR - SAME POINT", " "))
        program.click(to_x)
        enter_text("3")
        program.wait_lines(("VECTOR = (1.00/0.00/0.00)", "Rounded To 2 Decimal Places"))
        enter_text("4", "KP_Enter")  # the focus moved on to To Y
        program.wait_lines(("VECTOR = (0.60/0.80/0.00)", "Rounded To 2 Decimal Places"))

        enter_text("abc")  # in To Z
        box, messages = program.wait_box()
        if messages != ["'abc' is not a valid floating point value."]:
            raise AssertionError(f"the box shows {messages!r}")
        program.click(acc.descendants(box, acc.pyatspi.ROLE_PUSH_BUTTON)[0])
        program.wait_no_box()

        enter_text("1e309")
        box, messages = program.wait_box()
        if messages != ["Floating point overflow."]:
            raise AssertionError(f"the box shows {messages!r}")
        xs.xdotool("key", "Escape")
        program.wait_no_box()

        enter_text("12")
        program.wait_lines(("VECTOR = (0.23/0.31/0.92)", "Rounded To 2 Decimal Places"))
        code = program.close()
    finally:
        program.kill()
    output = program.output()
    found = [r for r in REPORTS if r in output]
    if code != 0 or found:
        raise AssertionError(f"exit code {code}, reports {found}\n{output[-6000:]}")
    print("leaks: session: exit code 0, no leak and no sanitizer report", flush=True)


def main():
    xs.run_under_session_bus()
    with xs.Desktop() as desktop:
        acc = xs.Accessibility()
        control(desktop, acc)
        session(desktop, acc)
    return 0


if __name__ == "__main__":
    sys.exit(main())
