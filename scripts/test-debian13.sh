#!/usr/bin/env bash
# Builds and tests Orvane on a fresh Debian 13 (trixie) system, as a newcomer with today's
# Debian would: Qt 6.8, GCC 14, Google Benchmark 1.9. In a throwaway minimal system
# (scripts/fresh-debian.sh, kept between runs with the packages of scripts/deps.sh), a clone
# of the checkout's current commit (what is not committed stays out) gets scripts/deps.sh,
# the Release build with warnings as errors, the whole suite (the harnesses that start the
# real program under a virtual X display and Wayland included), and then its Debian package,
# which names Debian 13's libraries, held to Debian 13's package checks. Needs root and the Debian archive.
#   scripts/test-debian13.sh [--prepare]
# --prepare only makes the system and keeps it in the cache, mostly downloading: the test
# command starts it early, beside its own builds, where the cache can be written.
set -euo pipefail
source "$(dirname "$0")/fresh-debian.sh"
cd "$(dirname "$0")/.."

fresh_debian trixie scripts/deps.sh
echo "test-debian13: the system is ready after $SECONDS s"
[[ ${1:-} != --prepare ]] || exit 0

source=$fresh_root/root/orvane
git clone --quiet --no-checkout "$PWD" "$source"
git -C "$source" fetch --quiet "$PWD" HEAD
git -C "$source" checkout --quiet --detach FETCH_HEAD
echo "test-debian13: $(git -C "$source" log -1 --format='%h %s')"

inside() {
    chroot "$fresh_root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
        LANG=C.UTF-8 /bin/bash -euo pipefail -c "cd /root/orvane && $1"
}

inside 'bash scripts/deps.sh
        cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_WERROR=ON
        cmake --build build
        ctest --test-dir build --output-on-failure'
echo "test-debian13: built and tested after $SECONDS s"

# The Debian package, built the way Debian builds it against Debian 13's libraries, with
# exactly its Build-Depends installed, and held to Debian 13's lintian, blhc and
# hardening-check.
inside 'apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq ./ >/dev/null
        changes=$(bash scripts/build-deb.sh)
        bash tests/package_lint.sh "$changes"
        for deb in build-deb/orvane_*.deb; do
            echo "test-debian13: $(basename "$deb") depends on $(dpkg-deb -f "$deb" Depends)"
        done'
echo "PASS: Orvane builds, passes its suite and makes its package on Debian 13 ($SECONDS s)"
