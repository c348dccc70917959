#!/usr/bin/env bash
# Cross-builds Orvane for another Debian architecture (build-<arch>/), runs its whole test
# suite, and builds its Debian package: bash scripts/test-cross.sh arm64|i386. Installs
# what is missing through Debian's multiarch; run as root. scripts/test-arm64.sh and
# scripts/test-i386.sh call it.
#
#   arm64  extended arithmetic computed with MPFR (no x87 unit); every program runs under
#          user-mode emulation (qemu-aarch64-static).
#   i386   extended arithmetic computed by the x87 unit, and the test of both ways of
#          computing against each other. An x86-64 kernel runs the programs itself; a
#          kernel built or booted without 32-bit support refuses them (exec format error),
#          and then they run under emulation too (qemu-i386-static).
#
# The harnesses that start the real program themselves (under a virtual X display, or
# without one) cannot go through CTest's emulator: under emulation they are run afterwards
# with the program replaced by a launcher that starts it under emulation (a machine
# without binfmt_misc, a container for one, could not start the program otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."

arch=${1:?"usage: $0 arm64|i386"}
case $arch in
arm64)
    compiler=g++-aarch64-linux-gnu
    qemu="qemu-aarch64-static"
    # The arm64 build has always been built without warnings as errors.
    werror=OFF
    ;;
i386)
    compiler=g++-i686-linux-gnu
    qemu="qemu-i386-static"
    werror=ON
    ;;
*)
    echo "$0: no cross build for '$arch' (arm64 or i386)" >&2
    exit 2
    ;;
esac
build=build-$arch

# qt6-qpa-plugins: the X11 platform plugin the harnesses start the program with;
# qt6-wayland: the program picks its display plugin at run time (the no-display check);
# dconf-gsettings-backend: the regional settings tests read GSettings through dconf;
# pkgconf: the package build's pkg-config for the target.
target_packages=(qt6-base-dev libmpfr-dev libgl-dev libxcb1-dev libglib2.0-dev
    qt6-qpa-plugins dconf-gsettings-backend qt6-wayland pkgconf)

install_missing() {
    local missing=() p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
            dpkg --add-architecture "$arch"
        fi
        apt-get update
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

install_missing "$compiler" "${target_packages[@]/%/:$arch}"

# The target's own loader, started directly, tells whether this kernel runs its programs.
emulator=$qemu
if [[ $arch == i386 ]] && /usr/lib/i386-linux-gnu/ld-linux.so.2 --version >/dev/null 2>&1; then
    emulator=
fi
if [[ -n $emulator ]]; then
    install_missing qemu-user-static
    echo "The $arch programs run under emulation ($emulator)."
else
    echo "The $arch programs run natively."
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/scripts/$arch-toolchain.cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" \
    -DORVANE_WERROR=$werror \
    -DORVANE_BUILD_BENCHMARKS=OFF
cmake --build "$build"

if [[ -z $emulator ]]; then
    ctest --test-dir "$build" --output-on-failure
else
    program=$PWD/$build/app/orvane
    launcher=$PWD/$build/orvane-under-emulation
    printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$emulator" "$program" >"$launcher"
    chmod +x "$launcher"
    ctest --test-dir "$build" -N --show-only=json-v1 >"$build/tests.json"

    # The tests that name the program in their command or environment.
    harnesses=$(python3 - "$build/tests.json" "$program" <<'PYTHON'
import json, sys
listing, program = sys.argv[1:]
for test in json.load(open(listing))["tests"]:
    if program in json.dumps(test):
        print(test["name"])
PYTHON
    )
    echo "Run afterwards with the program under emulation:" $harnesses
    ctest --test-dir "$build" --output-on-failure -E "^($(echo $harnesses | tr ' ' '|'))\$"

    python3 - "$build/tests.json" "$program" "$launcher" "$arch" $harnesses <<'PYTHON'
"""Runs each harness's own command, with the program replaced by its launcher."""
import json, os, subprocess, sys

listing, program, launcher, arch, *names = sys.argv[1:]
failed = []
for test in json.load(open(listing))["tests"]:
    if test["name"] not in names:
        continue
    properties = {p["name"]: p["value"] for p in test.get("properties", [])}
    env = dict(os.environ)
    for item in properties.get("ENVIRONMENT", []):
        name, _, value = item.partition("=")
        env[name] = value.replace(program, launcher)
    command = [part.replace(program, launcher) for part in test["command"]]
    # Emulation makes the program several times slower than the harnesses' waits were
    # made for, and a busy machine slower still: a harness that fails gets one more run,
    # and both outcomes are printed.
    for attempt in (1, 2):
        print(f"{test['name']} (the {arch} program under emulation, run {attempt})", flush=True)
        result = subprocess.run(command, env=env, cwd=properties.get("WORKING_DIRECTORY"),
                                timeout=properties.get("TIMEOUT", 600))
        print(f"{test['name']}: {'passed' if result.returncode == 0 else 'FAILED'}", flush=True)
        if result.returncode == 0:
            break
    else:
        failed.append(test["name"])
sys.exit(f"failed: {' '.join(failed)}" if failed else 0)
PYTHON
fi

# The last step, apart from the tests: the Debian package, orvane_<version>_<arch>.deb,
# cross-built by dpkg-buildpackage (its dependencies read from the target's libraries by
# dpkg-shlibdeps), and held to Debian's checks.
changes=$(bash scripts/build-deb.sh "$arch")
bash tests/package_lint.sh "$changes"
ls build-deb-"$arch"/orvane_*_"$arch".deb
