#!/usr/bin/env bash
# Takes docs/screenshot.png from the real program under a virtual X display with a window
# manager: the window after 3 and 4 were typed into To X and To Y and Enter was pressed.
#   scripts/screenshot.sh [PATH/TO/orvane]   (default: build/app/orvane)
# Needs imagemagick (import, convert) besides the packages of scripts/deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

program=$(realpath "${1:-build/app/orvane}")
output=docs/screenshot.png
display_file=$(mktemp)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -f "$display_file"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 640x400x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
pids=($! "${pids[@]}")
for _ in $(seq 100); do [[ -s $display_file ]] && break; sleep 0.1; done
export DISPLAY=:$(cat "$display_file")

openbox >/dev/null 2>&1 &
pids=($! "${pids[@]}")
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" && break; sleep 0.1; done

LANG=C.UTF-8 QT_QPA_PLATFORM=xcb "$program" &
pids=($! "${pids[@]}")
window=$(xdotool search --sync --pid "${pids[0]}" --name '^Orvane$' | head -1)
for _ in $(seq 100); do [[ $(xdotool getactivewindow) == "$window" ]] && break; sleep 0.1; done
xdotool key --delay 60 Tab Tab Tab 3 Tab 4 Return
sleep 0.5

# The window with its frame: the desktop around it is black, so trimming finds the frame.
import -window root png:- | convert - -trim +repage -bordercolor black -border 8 "$output"
xdotool key alt+F4
wait "${pids[0]}"
echo "wrote $output"
