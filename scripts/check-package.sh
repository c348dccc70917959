#!/usr/bin/env bash
# The Debian package built as Debian's build daemons build it, and tried as Debian tries it:
#   1. scripts/build-deb.sh --source makes the source package from the checkout's current
#      commit, on this machine (build-deb/);
#   2. a throwaway Debian 12 system with build-essential alone gets the Build-Depends of
#      that .dsc (apt-get build-dep), so a missing one fails the build, and builds the
#      source and binary packages from it (build-deb/clean/), the suite that needs no
#      desktop running inside the build (debian/rules); then builds them again there,
#      at the same path, as a rebuilder following the .buildinfo does
#      (build-deb/clean-again/): the .deb files of both builds must be the same, byte for
#      byte. tests/package_lint.sh holds the first build to lintian (over the source package
#      and the binary one), blhc and hardening-check;
#   3. another throwaway Debian 12 system gets autopkgtest, which runs debian/tests/
#      against the built .deb with its null virtualisation server, inside that system:
#      the start without a display, the end-to-end test on a virtual desktop, and the start
#      from the desktop entry's Exec line (build-deb/autopkgtest/ holds its log).
# Needs root and the Debian archive.
#   scripts/check-package.sh [--prepare DIR | --system DIR]   (scripts/fresh-debian.sh)
set -euo pipefail
source "$(dirname "$0")/fresh-debian.sh"
cd "$(dirname "$0")/.."
source scripts/one-desktop.sh

prepare_package_systems() {
    mkdir -m 755 "$1"
    fresh_debian_make "$1/build" bookworm
    mkdir "$1/build/build"
    git archive HEAD debian | tar -x -C "$1/build/build"
    # Only build-essential and the Build-Depends; those of the .dsc are asked for again
    # before the build.
    fresh_debian_run "$1/build" 'export DEBIAN_FRONTEND=noninteractive
        apt-get install -y -qq --no-install-recommends build-essential >/dev/null
        apt-get build-dep -y -qq --no-install-recommends /build >/dev/null
        rm -r /build/debian
        apt-get clean'
    fresh_debian_make "$1/test" bookworm
    fresh_debian_run "$1/test" 'DEBIAN_FRONTEND=noninteractive \
            apt-get install -y -qq --no-install-recommends autopkgtest >/dev/null
        apt-get clean'
}
fresh_debian_system prepare_package_systems "$@"
build=$fresh_system/build
test=$fresh_system/test
fresh_debian_mount "$build"
fresh_debian_mount "$test"

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf build-deb
bash scripts/build-deb.sh --source --output build-deb >/dev/null
version=$(dpkg-parsechangelog -S Version)
name=orvane_${version}_$(dpkg --print-architecture)
echo "check-package: made $(cd build-deb && echo *.dsc *.tar.*) on this machine"

# Where both builds unpack the source.
source_path=/build/orvane-$version
where=$build$(dirname "$source_path")
# clean_build OUTPUT: the .dsc built in the clean system, what it made put into OUTPUT.
clean_build() {
    rm -rf "$where"
    mkdir -p "$where" "$1"
    cp build-deb/*.dsc build-deb/*.tar.* "$where/"
    fresh_debian_run "$build" "cd $(printf %q "$(dirname "$source_path")")
        DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq --no-install-recommends ./*.dsc >/dev/null
        dpkg-source -x ./*.dsc $(printf %q "$(basename "$source_path")") >/dev/null
        cd $(printf %q "$(basename "$source_path")") && dpkg-buildpackage -us -uc >../$name.build 2>&1" || {
        cp "$where/$name.build" "$1/" 2>/dev/null || true
        tail -n 40 "$1/$name.build" >&2 || true
        fail "the package does not build in a Debian 12 system with only its Build-Depends (log: $1/$name.build)"
    }
    find "$where" -maxdepth 1 -type f -exec cp {} "$1/" \;
}

clean_build build-deb/clean
echo "check-package: built from the .dsc in a Debian 12 system with build-essential and the Build-Depends alone"
clean_build build-deb/clean-again
for deb in build-deb/clean/*.deb; do
    cmp "$deb" "build-deb/clean-again/$(basename "$deb")" ||
        fail "$(basename "$deb") differs between the builds in build-deb/clean and build-deb/clean-again"
    sha256sum "$deb"
done
echo "reproducible: built again there, the packages are the same, byte for byte"

bash tests/package_lint.sh "build-deb/clean/$name.changes"

mkdir "$test/autopkgtest"
cp build-deb/clean/*.dsc build-deb/clean/*.tar.* build-deb/clean/*.deb "$test/autopkgtest/"
status=0
one_desktop fresh_debian_run "$test" 'cd /autopkgtest
    autopkgtest --output-dir /autopkgtest/out ./*.dsc ./*.deb -- null' || status=$?
rm -rf build-deb/autopkgtest
cp -r "$test/autopkgtest/out" build-deb/autopkgtest 2>/dev/null || true
((status == 0)) || fail "autopkgtest (exit code $status; log: build-deb/autopkgtest/log)"
echo "PASS: the package builds from its .dsc with its Build-Depends alone, reproducibly, and passes its autopkgtest on a fresh Debian 12"
