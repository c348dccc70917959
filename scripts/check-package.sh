#!/usr/bin/env bash
# Installs the Debian package into a fresh, minimal Debian 12 system (debootstrap, from the
# Debian archive) and starts the program there the way the desktop does, from the Exec line
# of its desktop entry, on a virtual X display with a window manager; then closes the window
# with Alt+F4 and expects exit code 0. Takes a few minutes and needs root and the archive.
#   scripts/check-package.sh [BUILD_DIR]   (default: build; makes the package with cpack)
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build}")
root=$(mktemp -d /tmp/orvane-clean-XXXXXX)
display_file=$(mktemp)
pids=()
mounted=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" || true; done
    rm -rf --one-file-system "$root" "$display_file"
}
trap cleanup EXIT

command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/orvane_1.0.0.0_*.deb)

debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >/dev/null
cp /etc/resolv.conf "$root/etc/resolv.conf"
for dir in proc sys dev; do
    mount --bind "/$dir" "$root/$dir"
    mounted+=("$root/$dir")
done
cp "$deb" "$root/tmp/"
chroot "$root" /bin/bash -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq /tmp/$(basename "$deb")" >/dev/null

Xvfb -displayfd 3 -screen 0 640x400x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s $display_file ]] && break; sleep 0.1; done
display=:$(cat "$display_file")
export DISPLAY=$display
openbox >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" && break; sleep 0.1; done
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
mounted+=("$root/tmp/.X11-unix")

entry=$root/usr/share/applications/org.orvane.Orvane.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry")
chroot "$root" /usr/bin/env -i DISPLAY="$display" LANG=C.UTF-8 PATH=/usr/bin:/bin $exec_line &
program=$!
window=$(timeout 30 xdotool search --sync --name '^Orvane$' | head -1)
[[ -n $window ]] || { echo "FAIL: no window"; exit 1; }
for _ in $(seq 100); do [[ $(xdotool getactivewindow) == "$window" ]] && break; sleep 0.1; done
xdotool key alt+F4
code=0
wait "$program" || code=$?
[[ $code == 0 ]] || { echo "FAIL: exit code $code"; exit 1; }
echo "PASS: $(basename "$deb") installs on a fresh Debian 12 and starts from its desktop entry"
