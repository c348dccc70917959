#!/usr/bin/env bash
# Builds and tests Orvane on a fresh Debian 13 (trixie) system, as a newcomer with today's
# Debian would: Qt 6.8, GCC 14, Google Benchmark 1.9. In a throwaway minimal system
# (scripts/fresh-debian.sh) with the packages of scripts/deps.sh, a clone of the checkout's
# current commit (what is not committed stays out) gets the Release build with warnings as
# errors and the whole suite (the harnesses that start the real program under a virtual X
# display, which they start themselves, the screen reader and Wayland included). Then its
# Debian packages, built by sbuild and tried by autopkgtest on Debian 13 as
# scripts/check-package.sh does on Debian 12, and held to Debian 13's package checks
# (tests/package_lint.sh) in that system, go into build-debian13/. Needs root and the
# Debian archive.
#   scripts/test-debian13.sh [--prepare DIR | --system DIR]   (scripts/fresh-debian.sh)
set -euo pipefail
source "$(dirname "$0")/fresh-debian.sh"
cd "$(dirname "$0")/.."
source scripts/debian-build-tools.sh
source scripts/one-desktop.sh

prepare_debian13() {
    fresh_debian_make "$1" trixie
    cp scripts/deps.sh "$1/tmp/deps.sh"
    fresh_debian_run "$1" 'bash /tmp/deps.sh package >/dev/null; apt-get clean'
}
fresh_debian_system prepare_debian13 "$@"
fresh_debian_mount "$fresh_system"
echo "test-debian13: the system is ready after $SECONDS s"

fresh_debian_checkout "$fresh_system"
echo "test-debian13: $(git -C "$fresh_system/root/orvane" log -1 --format='%h %s')"
inside() { fresh_debian_run "$fresh_system" "cd /root/orvane && $1"; }

inside 'bash scripts/deps.sh package
        cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_WERROR=ON
        cmake --build build'
one_desktop inside 'ctest --test-dir build --output-on-failure'
echo "test-debian13: built and tested after $SECONDS s"

# The Debian packages, built from the source package on Debian 13 by sbuild, the suite that
# needs no desktop running inside the build (scripts/debian-build-tools.sh, as
# scripts/check-package.sh does on Debian 12), held to Debian 13's lintian, blhc and
# hardening-check in this system, and tried by autopkgtest in a Debian 13 system.
rm -rf build-debian13
bash scripts/build-deb.sh --source --output build-debian13/source >/dev/null
debian_sbuild trixie build-debian13/package build-debian13/source/*.dsc
echo "test-debian13: built by sbuild on Debian 13 with build-essential and the Build-Depends alone"
cp -r build-debian13/package "$fresh_system/root/orvane/build-debian13"
inside 'bash tests/package_lint.sh build-debian13/*.changes
        for deb in build-debian13/orvane_*.deb; do
            echo "test-debian13: $(basename "$deb") depends on $(dpkg-deb -f "$deb" Depends)"
        done' || { echo "FAIL: the Debian 13 package (above)"; exit 1; }
one_desktop debian_autopkgtest trixie build-debian13/autopkgtest build-debian13/package/*.dsc \
    build-debian13/package/orvane_*.deb ||
    { echo "FAIL: autopkgtest on Debian 13 (its log: build-debian13/autopkgtest/)"; exit 1; }
echo "PASS: Orvane builds, passes its suite, makes its package and passes its autopkgtest on Debian 13 ($SECONDS s)"
