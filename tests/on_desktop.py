#!/usr/bin/python3
"""Runs a command on the virtual desktop of desktop.py (Xvfb, openbox, a private D-Bus
session with the accessibility bus running) with Qt's X platform and its bridge to screen
readers switched on, and exits with the command's status. For in-process tests that need
the accessibility events a screen reader would get.

    on_desktop.py COMMAND...
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop as xs  # noqa: E402


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    xs.run_under_session_bus()
    with xs.Desktop() as desk:
        xs.Accessibility()
        return subprocess.run(sys.argv[1:], env=desk.env(), timeout=600).returncode


if __name__ == "__main__":
    sys.exit(main())
