#!/usr/bin/env bash
# Installs the Debian 12 packages Orvane needs to build, run and test, skipping the
# update and the install when everything is already there. Run as root.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
    libbenchmark-dev
    # the display check before Qt starts
    libxcb1-dev
    # the extended arithmetic computed without the x87 unit
    libmpfr-dev
    # fonts the window asks for by shape, and the fallback fonts of a common desktop, which
    # draw ideographs, emoji and direction marks taller (the error box's tests run with and
    # without them)
    fonts-comic-neue fonts-dejavu-core
    fonts-droid-fallback fonts-noto-mono fonts-noto-color-emoji
    # headless tests: a virtual X display, a window manager, X input, accessibility
    xvfb xauth xdotool openbox dbus at-spi2-core python3-pyatspi
    # the end-to-end test waits for the window manager through xprop
    x11-utils
    # the desktop files' validators, and the Debian package
    desktop-file-utils appstream dpkg-dev file
    lintian
    # the start-up benchmark's probe (bench/firstpaint.cpp), and the package check's
    # fresh Debian system
    libxcb-damage0-dev libxcb-xtest0-dev debootstrap
    # the monkey test pastes through the X clipboard, the copy test reads it
    xclip
    # Qt's Wayland platform plugin, and a Wayland compositor that runs inside the X display
    # (the start without a display tries it too)
    qt6-wayland weston
    # the desktops' regional format: GSettings through GIO, and the real dconf service and
    # GNOME schema with which the tests change it; setxkbmap for the keypad's layouts
    libglib2.0-dev libglib2.0-bin dconf-service dconf-gsettings-backend gsettings-desktop-schemas
    x11-xkb-utils
    # the screen reader test: Orca, speaking through speech-dispatcher and espeak-ng into
    # ALSA's null device
    orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
