#!/usr/bin/env bash
# Cross-builds Orvane for arm64 (build-arm64/, extended arithmetic computed with MPFR, as
# on every processor without the x87 unit), runs its test suite under user-mode emulation
# with Qt's offscreen platform, and builds the arm64 Debian package (scripts/build-deb.sh).
# Installs what is missing through Debian's multiarch; run as root.
#
# The harnesses that start the real program themselves (under a virtual X display, or
# without one) cannot go through CTest's emulator: they are run afterwards with the
# program replaced by a launcher that starts it under emulation (a machine without
# binfmt_misc, a container for one, could not start an arm64 program otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."

host_packages=(g++-aarch64-linux-gnu qemu-user-static)
# qt6-wayland: the program picks its display plugin at run time (the no-display check);
# dconf-gsettings-backend: the regional settings tests read GSettings through dconf.
# pkgconf: the package build's pkg-config for the target.
target_packages=(qt6-base-dev:arm64 libmpfr-dev:arm64 libgl-dev:arm64 libxcb1-dev:arm64
    libglib2.0-dev:arm64 dconf-gsettings-backend:arm64 qt6-wayland:arm64 pkgconf:arm64)

missing=()
for p in "${host_packages[@]}" "${target_packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    if ! dpkg --print-foreign-architectures | grep -qx arm64; then
        dpkg --add-architecture arm64
    fi
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build-arm64 -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/scripts/arm64-toolchain.cmake" \
    -DORVANE_BUILD_BENCHMARKS=OFF
cmake --build build-arm64

launcher=$PWD/build-arm64/orvane-under-emulation
printf '#!/bin/sh\nexec qemu-aarch64-static "%s" "$@"\n' "$PWD/build-arm64/app/orvane" >"$launcher"
chmod +x "$launcher"
ctest --test-dir build-arm64 -N --show-only=json-v1 >build-arm64/tests.json

# The tests that name the program in their command or environment.
harnesses=$(python3 - build-arm64/tests.json "$PWD/build-arm64/app/orvane" <<'PYTHON'
import json, sys
listing, program = sys.argv[1:]
for test in json.load(open(listing))["tests"]:
    if program in json.dumps(test):
        print(test["name"])
PYTHON
)
echo "Run afterwards with the program under emulation:" $harnesses
ctest --test-dir build-arm64 --output-on-failure -E "^($(echo $harnesses | tr ' ' '|'))\$"

python3 - build-arm64/tests.json "$PWD/build-arm64/app/orvane" "$launcher" $harnesses <<'PYTHON'
"""Runs each harness's own command, with the arm64 program replaced by its launcher."""
import json, os, subprocess, sys

listing, program, launcher, *names = sys.argv[1:]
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
        print(f"{test['name']} (the arm64 program under emulation, run {attempt})", flush=True)
        result = subprocess.run(command, env=env, cwd=properties.get("WORKING_DIRECTORY"),
                                timeout=properties.get("TIMEOUT", 600))
        print(f"{test['name']}: {'passed' if result.returncode == 0 else 'FAILED'}", flush=True)
        if result.returncode == 0:
            break
    else:
        failed.append(test["name"])
sys.exit(f"failed: {' '.join(failed)}" if failed else 0)
PYTHON

# The arm64 Debian package, cross-built by dpkg-buildpackage (its dependencies read from the
# arm64 libraries by dpkg-shlibdeps), and held to Debian's checks.
changes=$(bash scripts/build-deb.sh arm64)
bash tests/package_lint.sh "$changes"
ls build-deb-arm64/orvane_*_arm64.deb
