#!/usr/bin/env bash
# Takes docs/screenshot.png from the real program on the virtual desktop of
# tests/desktop.py: the window, with its frame, after 3 and 4 were typed into To X and To Y
# and Enter was pressed.
#   scripts/screenshot.sh [PATH/TO/orvane]   (default: build/app/orvane)
set -euo pipefail
cd "$(dirname "$0")/.."

/usr/bin/python3 - "$(realpath "${1:-build/app/orvane}")" docs/screenshot.png <<'EOF_PYTHON'
import subprocess, sys, time
sys.path.insert(0, "tests")
import desktop as xs

program, output = sys.argv[1:]
with xs.Desktop(640, 400) as desktop:
    env = desktop.env({"LANG": "C.UTF-8", "LC_ALL": None, "LC_NUMERIC": None,
                       "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": None})
    process = subprocess.Popen([program], env=env)
    try:
        window = xs.wait_until(lambda: (xs.x_windows(process.pid) or [None])[0], 30, "the window")
        xs.wait_until(lambda: xs.xdotool("getactivewindow").strip() == window, 30,
                      "the window to be active")
        xs.xdotool("key", "--delay", "60", "Tab", "Tab", "Tab", "3", "Tab", "4", "Return")
        xs.xdotool("mousemove", desktop.width - 1, desktop.height - 1)
        time.sleep(0.5)
        # The window with its frame and a black margin of the bare desktop around it.
        x, y, width, height = desktop.frame(window)
        desktop.screenshot(output, (x - 8, y - 8, width + 16, height + 16))
        xs.xdotool("key", "alt+F4")
        process.wait(30)
    finally:
        if process.poll() is None:
            process.kill()
print(f"wrote {output}")
EOF_PYTHON
