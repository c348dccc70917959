#!/usr/bin/env bash
# Installs the Debian 12 packages Orvane needs, skipping the update and the install when
# everything is already there. Installing needs root; --check only lists what is missing,
# and fails if anything is.
#   deps.sh [--check] run      what building the program and running it need (scripts/run.sh)
#   deps.sh [--check] test     that and what the everyday test command uses: the test suite
#                              with its harnesses, the benchmarks, the formatter
#                              (scripts/test.sh; the default)
#   deps.sh [--check] package  test's less the formatter, and what building the Debian
#                              package and holding it to Debian's checks need (the Debian 13
#                              system of scripts/test-debian13.sh)
#   deps.sh [--check] all      test's and package's, the analysers, and Debian's tools that
#                              make the throwaway systems and build and try the package in
#                              them, as an unprivileged user given subordinate ids here: the
#                              whole matrix (scripts/test.sh --all)
#   deps.sh [--check] cross    package's less Qt's GTK theme, and the arm64, i386 and s390x
#                              builds' compilers, emulator and target libraries through
#                              Debian's multiarch: for the throwaway system of
#                              scripts/test-cross.sh, whose dpkg it gives both architectures
set -euo pipefail

check=
if [[ ${1:-} == --check ]]; then
    check=1
    shift
fi
what=${1:-test}
[[ $what =~ ^(run|test|package|all|cross)$ ]] ||
    { echo "usage: $0 [--check] [run|test|package|all|cross]" >&2; exit 2; }

run_packages=(
    # build
    cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
    # the display check before Qt starts
    libxcb1-dev
    # the extended arithmetic computed without the x87 unit
    libmpfr-dev
    # the desktops' regional format: GSettings through GIO
    libglib2.0-dev
    # fonts the window asks for by shape; Qt's Wayland platform plugin
    fonts-comic-neue fonts-dejavu-core qt6-wayland
)

test_packages=(
    # the benchmarks
    libbenchmark-dev
    # the fallback fonts of a common desktop, which draw ideographs, emoji and direction
    # marks taller than the window's fonts (the error box's tests run with and without them)
    fonts-droid-fallback fonts-noto-mono fonts-noto-color-emoji
    # headless tests: a virtual X display, a window manager, X input, accessibility
    xvfb xauth xdotool openbox dbus at-spi2-core python3-pyatspi
    # the end-to-end test waits for the window manager through xprop
    x11-utils
    # the desktop files' validators; debian/changelog's version read (dpkg-parsechangelog)
    desktop-file-utils appstream dpkg-dev
    # the files git knows (scripts/check-format.sh), the committed tree (scripts/build-deb.sh)
    git
    # the start-up benchmark's probe (bench/firstpaint.cpp)
    libxcb-damage0-dev libxcb-xtest0-dev
    # the monkey test pastes through the X clipboard, the copy test reads it
    xclip
    # a Wayland compositor that runs inside the X display (the start without a display
    # tries it too)
    weston
    # the real dconf service and GNOME schema with which the tests change the regional
    # format; setxkbmap for the keypad's layouts
    libglib2.0-bin dconf-service dconf-gsettings-backend gsettings-desktop-schemas
    x11-xkb-utils
    # the screen reader test: Orca, speaking through speech-dispatcher and espeak-ng into
    # ALSA's null device
    orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng
)
# Qt's GTK theme, which Qt loads in a GNOME session, and GTK with it: the idle test runs the
# program in one (one application on the accessibility bus, no wake-ups), and the start-up
# benchmark measures there too. The cross system goes without it: its programs load their
# own architecture's plugins.
theme_packages=(qt6-gtk-platformtheme)
package_packages=(
    # the Debian package built the way Debian builds it (dpkg-buildpackage, debhelper) from
    # the committed tree (git archive) and checked (lintian, blhc, hardening-check in
    # devscripts)
    file build-essential debhelper pkgconf lintian blhc devscripts
)
# The formatter of scripts/check-format.sh, which runs on this machine only: the throwaway
# systems go without it.
format_packages=(clang-format)
all_packages=(
    # the suite built with clang; the analysers
    clang clang-tidy clazy
    # the Debian systems' tarballs; the package built and tried as Debian builds and tries it,
    # in user namespaces (uidmap: newuidmap and newgidmap)
    mmdebstrap sbuild autopkgtest uidmap
)
# sbuild and autopkgtest run as the user "sbuild" that the sbuild package makes; their user
# namespaces map the subordinate user and group ids given to it here.
build_user=sbuild
build_user_ids=165536-231071

# qt6-qpa-plugins: the X11 platform plugin the harnesses start the program with;
# qt6-wayland: the program picks its display plugin at run time (the no-display check);
# dconf-gsettings-backend: the regional settings tests read GSettings through dconf;
# pkgconf: the package build's pkg-config for the target.
cross_target_packages=(qt6-base-dev libmpfr-dev libgl-dev libxcb1-dev libglib2.0-dev
    qt6-qpa-plugins dconf-gsettings-backend qt6-wayland pkgconf)
cross_architectures=(arm64 i386 s390x)

case $what in
run) packages=("${run_packages[@]}") ;;
test) packages=("${run_packages[@]}" "${test_packages[@]}" "${theme_packages[@]}"
    "${format_packages[@]}") ;;
package) packages=("${run_packages[@]}" "${test_packages[@]}" "${theme_packages[@]}"
    "${package_packages[@]}") ;;
all) packages=("${run_packages[@]}" "${test_packages[@]}" "${theme_packages[@]}"
    "${format_packages[@]}" "${package_packages[@]}" "${all_packages[@]}") ;;
cross)
    # The arm64 and s390x programs run under user-mode emulation; so do the i386 ones where
    # the kernel has no 32-bit support.
    packages=("${run_packages[@]}" "${test_packages[@]}" "${package_packages[@]}"
        g++-aarch64-linux-gnu g++-i686-linux-gnu g++-s390x-linux-gnu qemu-user-static)
    for arch in "${cross_architectures[@]}"; do
        packages+=("${cross_target_packages[@]/%/:$arch}")
    done
    ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
# Whether the build user has its subordinate ids.
build_user_ready() {
    grep -q "^$build_user:" /etc/subuid 2>/dev/null && grep -q "^$build_user:" /etc/subgid 2>/dev/null
}

if [[ -n $check ]]; then
    [[ $what != all ]] || build_user_ready || missing+=("(subordinate ids for the user $build_user)")
    ((${#missing[@]} == 0)) || { echo "${missing[*]}"; exit 1; }
    exit 0
fi
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    if [[ $what == cross ]]; then
        for arch in "${cross_architectures[@]}"; do
            dpkg --print-foreign-architectures | grep -qx "$arch" || dpkg --add-architecture "$arch"
        done
    fi
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
if [[ $what == all ]] && ! build_user_ready; then
    echo "Giving the user $build_user the subordinate user and group ids $build_user_ids"
    usermod --add-subuids "$build_user_ids" --add-subgids "$build_user_ids" "$build_user"
fi
