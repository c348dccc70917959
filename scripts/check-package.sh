#!/usr/bin/env bash
# The Debian package built as Debian's build daemons build it, and tried as Debian tries it,
# with Debian's own tools (scripts/debian-build-tools.sh: sbuild and autopkgtest in their
# unshare modes, as an unprivileged user, in systems unpacked from the release's tarball):
#   1. scripts/build-deb.sh --source makes the source package from the checkout's current
#      commit, on this machine (build-deb/);
#   2. sbuild builds it on Debian 12, with build-essential and the Build-Depends alone and
#      without the network, the suite that needs no desktop running inside the build
#      (debian/rules), into build-deb/clean/; then builds it again, as a rebuilder following
#      the .buildinfo does, into build-deb/clean-again/: the .deb files of both builds must be
#      the same, byte for byte. tests/package_lint.sh holds the first build to this
#      machine's (Debian 12's) lintian (over the source package and the binary one), blhc
#      and hardening-check;
#   3. autopkgtest runs debian/tests/ against the built .deb in a Debian 12 system: the
#      start without a display, the end-to-end test on a virtual desktop, and the start from
#      the desktop entry's Exec line (build-deb/autopkgtest/ holds its log).
# (scripts/test-debian13.sh does the same on Debian 13, but for the second build.)
# Needs root, scripts/deps.sh all's packages and the Debian archive.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/debian-build-tools.sh
source scripts/one-desktop.sh

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf build-deb
bash scripts/build-deb.sh --source --output build-deb >/dev/null
dsc=$(echo build-deb/*.dsc)
echo "check-package: made $(cd build-deb && echo *.dsc *.tar.*) on this machine"

debian_sbuild bookworm build-deb/clean "$dsc"
echo "check-package: built by sbuild on Debian 12 with build-essential and the Build-Depends alone"
debian_sbuild bookworm build-deb/clean-again "$dsc" >/dev/null
for deb in build-deb/clean/*.deb; do
    cmp "$deb" "build-deb/clean-again/$(basename "$deb")" ||
        fail "$(basename "$deb") differs between the builds in build-deb/clean and build-deb/clean-again"
    sha256sum "$deb"
done
echo "reproducible: built again, the packages are the same, byte for byte"

bash tests/package_lint.sh build-deb/clean/*.changes

one_desktop debian_autopkgtest bookworm build-deb/autopkgtest build-deb/clean/*.dsc \
    build-deb/clean/orvane_*.deb ||
    fail "autopkgtest (its log: build-deb/autopkgtest/autopkgtest.out)"
echo "PASS: the package builds from its .dsc with its Build-Depends alone, reproducibly, and passes its autopkgtest on Debian 12"
