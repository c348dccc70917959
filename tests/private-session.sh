#!/usr/bin/env bash
# Runs a command with a private HOME and configuration folder and GSettings on dconf, under a
# private D-Bus session bus: what it changes through `gsettings set` is stored by the real
# dconf service in that HOME, and no setting of the machine's user is touched.
#   private-session.sh [--no-bus] COMMAND...
# --no-bus: no session bus at all; the bus address given leads nowhere.
set -euo pipefail
bus=yes
if [[ ${1:-} == --no-bus ]]; then
    bus=no
    shift
fi
home=$(mktemp -d -t orvane-home-XXXXXX)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/runtime
export GSETTINGS_BACKEND=dconf ORVANE_PRIVATE_SESSION=1
unset XDG_CACHE_HOME XDG_DATA_HOME DBUS_SESSION_BUS_ADDRESS
mkdir -p "$XDG_CONFIG_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
if [[ $bus == yes ]]; then
    dbus-run-session -- "$@"
else
    DBUS_SESSION_BUS_ADDRESS=unix:path=$home/no-bus ORVANE_NO_SESSION_BUS=1 "$@"
fi
