#!/usr/bin/env bash
# Installs the Debian package into a fresh, minimal Debian 12 system (debootstrap, from the
# Debian archive) and starts the program there the way the desktop does, from the Exec line
# of its desktop entry, on the virtual desktop of tests/desktop.py; then closes the window
# with Alt+F4 and expects exit code 0. Takes a few minutes and needs root and the archive.
#   scripts/check-package.sh [BUILD_DIR]   (default: build; makes the package with
#   scripts/build-deb.sh)
set -euo pipefail
source "$(dirname "$0")/fresh-debian.sh"
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build}")
package=$(mktemp -d)
cleanup() {
    fresh_debian_cleanup
    rm -rf "$package"
}
trap cleanup EXIT

command -v debootstrap >/dev/null || { echo "FAIL: debootstrap is missing (scripts/deps.sh)"; exit 1; }
bash scripts/build-deb.sh --output "$package" >/dev/null
deb=$(basename "$(ls "$package"/orvane_*.deb)")

fresh_debian bookworm >/dev/null
root=$fresh_root
cp "$package/$deb" "$root/tmp/"
chroot "$root" /bin/bash -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq /tmp/$deb" >/dev/null

exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/org.orvane.Orvane.desktop")
/usr/bin/python3 - "$root" "$exec_line" <<'EOF_PYTHON'
import subprocess, sys
sys.path.insert(0, "tests")
import desktop as xs

root, exec_line = sys.argv[1:]
with xs.Desktop(640, 400) as desktop:
    # chroot and env hand over their process to the program, which keeps their process id.
    process = subprocess.Popen(["chroot", root, "/usr/bin/env", "-i", f"DISPLAY={desktop.display}",
                                "LANG=C.UTF-8", "PATH=/usr/bin:/bin", *exec_line.split()])
    try:
        window = xs.wait_until(lambda: (xs.x_windows(process.pid) or [None])[0], 30, "the window")
        xs.wait_until(lambda: xs.xdotool("getactivewindow").strip() == window, 30,
                      "the window to be active")
        xs.xdotool("key", "alt+F4")
        code = process.wait(30)
    finally:
        if process.poll() is None:
            process.kill()
if code != 0:
    sys.exit(f"FAIL: exit code {code}")
EOF_PYTHON
echo "PASS: $deb installs on a fresh Debian 12 and starts from its desktop entry"
