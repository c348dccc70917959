#!/usr/bin/env bash
# The removal of a throwaway system (scripts/fresh-debian.sh) never reaches the host through
# a mount: a system with the host's /proc, /sys and /dev mounted, and a socket that still
# listens below its /dev (as a server left running would), which keeps that mount busy.
# fresh_debian_remove must refuse, say so and leave the tree, and the host's /dev must keep
# its files; once the socket is closed, the system goes, the host's files stay. Needs root.
#   throwaway_cleanup.sh
set -euo pipefail
source "$(dirname "$0")/../scripts/fresh-debian.sh"

fail() { echo "FAIL: $*" >&2; exit 1; }

root=$(mktemp -d /var/tmp/orvane-cleanup-test-XXXXXX)
marker=$(mktemp /dev/shm/orvane-cleanup-marker-XXXXXX)
notes=$(mktemp -d)
socket=/dev/shm/orvane-cleanup-socket-$$
listener=
finish() {
    [[ -z $listener ]] || kill "$listener" 2>/dev/null || true
    fresh_debian_unmount "$root" && rm -rf --one-file-system "$root"
    rm -rf "$marker" "$socket" "$notes"
}
trap finish EXIT

mkdir "$root/etc"
fresh_debian_mount "$root"
python3 -c '
import socket, sys, time
server = socket.socket(socket.AF_UNIX)
server.bind(sys.argv[1])
server.listen()
print("listening", flush=True)
time.sleep(600)
' "$root$socket" >"$notes/listening" &
listener=$!
for _ in $(seq 100); do [[ -s $notes/listening ]] && break; sleep 0.1; done
[[ -S $socket ]] || fail "no socket listening at $root$socket"

if fresh_debian_remove "$root" 2>"$notes/refusal"; then
    fail "the system was removed while a socket kept a mount below it busy"
fi
cat "$notes/refusal"
grep -q REFUSED "$notes/refusal" || fail "the removal failed without refusing: $(cat "$notes/refusal")"
[[ -d $root/etc && -f $marker && -S $socket && -c /dev/null ]] ||
    fail "the tree or the host's /dev lost files"
echo "refused while busy: the tree and the host's /dev are intact"

kill "$listener"
wait "$listener" 2>/dev/null || true
listener=
fresh_debian_remove "$root" || fail "the system is not removed once nothing keeps it busy"
[[ ! -e $root ]] || fail "the tree is still there"
[[ -f $marker && -S $socket && -c /dev/null && -d /proc/self && -d /sys/kernel ]] ||
    fail "the host's folders lost files"
echo "PASS: removed once free, through no mount: the host's /dev, /proc and /sys are intact"
