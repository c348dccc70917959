#!/usr/bin/env bash
# Cross-builds Orvane for arm64, i386 and s390x (or the architectures named), runs each one's
# whole test suite, and builds its Debian package, in one throwaway Debian 12 system
# (scripts/fresh-debian.sh) that has those architectures and their packages
# (scripts/deps.sh cross): the host's dpkg is left as it was. Works on a clone of
# the checkout's current commit, and copies each architecture's package and its checks' log
# into build-cross/. Needs root and the Debian archive.
#   scripts/test-cross.sh [--prepare DIR | --system DIR | --keep DIR] [arm64] [i386] [s390x]
# (--prepare, --system and --keep: scripts/fresh-debian.sh). scripts/test-arm64.sh and
# scripts/test-i386.sh call it for one architecture. With --keep DIR the system stays in DIR
# at the end, pass or fail, unmounted, with each architecture's program built in
# DIR/root/orvane/build-ARCH/app/orvane and its libraries in place; the command that runs it
# on this machine's display under the system's own (static) emulator is printed, and so is
# how to remove the system.
#
#   arm64  extended arithmetic computed with MPFR (no x87 unit); every program runs under
#          user-mode emulation (qemu-aarch64-static).
#   i386   extended arithmetic computed by the x87 unit, and the test of both ways of
#          computing against each other. An x86-64 kernel runs the programs itself; a
#          kernel built or booted without 32-bit support refuses them (exec format error),
#          and then they run under emulation too (qemu-i386-static).
#   s390x  big-endian, with IEEE binary128 long double: extended arithmetic computed with
#          MPFR, and the whole path, the window under a virtual X display included, in the
#          other byte order; every program runs under user-mode emulation
#          (qemu-s390x-static).
#
# The harnesses that start the real program themselves (under a virtual X display, or
# without one) cannot go through CTest's emulator: under emulation they are run afterwards
# with the program replaced by a launcher that starts it under emulation (a machine
# without binfmt_misc, a container for one, could not start the program otherwise).
set -euo pipefail
# The user-mode emulator of an architecture's programs.
qemu_for() {
    case $1 in
    arm64) echo qemu-aarch64-static ;;
    i386) echo qemu-i386-static ;;
    s390x) echo qemu-s390x-static ;;
    *) echo "$0: no cross build for '$1' (arm64, i386 or s390x)" >&2; exit 2 ;;
    esac
}

if [[ ${1:-} == --inside ]]; then
    # --inside ARCH [build | test | package]: in the system, one step, or all three.
    cd "$(dirname "$0")/.."
    arch=$2 step=${3:-}
else
    source "$(dirname "$0")/fresh-debian.sh"
    cd "$(dirname "$0")/.."
    prepare_cross() {
        # The point release: the architectures share packages whose versions must match.
        fresh_debian_make "$1" bookworm point
        cp scripts/deps.sh "$1/tmp/deps.sh"
        fresh_debian_run "$1" 'bash /tmp/deps.sh cross >/dev/null; apt-get clean'
    }
    fresh_debian_system prepare_cross "$@"
    set -- "${fresh_args[@]}"
    fresh_debian_mount "$fresh_system"
    (($#)) || set -- arm64 i386 s390x
    fresh_debian_checkout "$fresh_system"
    mkdir -p build-cross
    status=0
    source scripts/one-desktop.sh
    inside() {
        fresh_debian_run "$fresh_system" "cd /root/orvane && bash scripts/test-cross.sh --inside $*"
    }
    for arch in "$@"; do
        start=$SECONDS
        # The suite starts desktops; the builds do not.
        { inside "$arch" build && one_desktop inside "$arch" test && inside "$arch" package; } ||
            { status=1; echo "FAIL: the $arch build"; }
        cp "$fresh_system"/root/orvane/build-deb-"$arch"/* build-cross/ 2>/dev/null || true
        echo "== $arch took $((SECONDS - start)) s"
    done
    if [[ -n ${fresh_kept:-} ]]; then
        for arch in "$@"; do
            echo "The $arch program, on this machine's display (\$DISPLAY):"
            echo "    $(printf '%q ' "$fresh_system/usr/bin/$(qemu_for "$arch")" -L "$fresh_system" \
                "$fresh_system/root/orvane/build-$arch/app/orvane")"
        done
    fi
    exit $status
fi

qemu=$(qemu_for "$arch")
# The arm64 build has always been built without warnings as errors.
werror=ON
[[ $arch != arm64 ]] || werror=OFF
build=build-$arch

# The target's own loader, started directly, tells whether this kernel runs its programs.
emulator=$qemu
if [[ $arch == i386 ]] && /usr/lib/i386-linux-gnu/ld-linux.so.2 --version >/dev/null 2>&1; then
    emulator=
fi
if [[ -n $emulator ]]; then
    echo "The $arch programs run under emulation ($emulator)."
else
    echo "The $arch programs run natively."
fi
if [[ -n $emulator && $arch == s390x ]]; then
    # Under qemu-user's s390x emulation the file descriptor that the X server passes for a
    # shared-memory image (MIT-SHM, xcb_shm_create_segment) does not arrive, and the X
    # connection breaks (XCB_CONN_CLOSED_FDPASSING_FAILED). Qt's xcb plugin then draws
    # through the X connection itself, as it does where the server has no MIT-SHM
    # (QT_XCB_NO_MITSHM, read by that plugin). The arm64 emulation passes it.
    export QT_XCB_NO_MITSHM=1
fi

build_step() {
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/scripts/cross-toolchain.cmake" -DORVANE_CROSS_ARCH="$arch" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" \
        -DORVANE_WERROR=$werror \
        -DORVANE_BUILD_BENCHMARKS=OFF
    cmake --build "$build"
}

test_step() {
    if [[ -z $emulator ]]; then
        ctest --test-dir "$build" --output-on-failure
    else
        program=$PWD/$build/app/orvane
        launcher=$PWD/$build/orvane-under-emulation
        # Quoted by bash's printf %q, whatever the checkout's path holds.
        printf '#!/bin/bash\nexec %q %q "$@"\n' "$emulator" "$program" >"$launcher"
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
        if [[ $arch == s390x ]]; then
            # Wayland's wire protocol is in the machine's own byte order, with nothing to
            # agree on another (X's connection set-up does): the big-endian program under
            # emulation cannot talk to this little-endian machine's compositor, whose
            # answers to its first requests it never reads (WAYLAND_DEBUG). Real s390x
            # machines run their own compositor. The native, arm64 and i386 runs try Wayland.
            harnesses=$(tr ' ' '\n' <<<"$harnesses" | grep -vx e2e_wayland)
            echo "Not run under the s390x emulation: e2e_wayland"
        fi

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
    env["ORVANE_WAIT_SCALE"] = "4"
    command = [part.replace(program, launcher) for part in test["command"]]
    print(f"{test['name']} (the {arch} program under emulation)", flush=True)
    result = subprocess.run(command, env=env, cwd=properties.get("WORKING_DIRECTORY"),
                            timeout=properties.get("TIMEOUT", 600))
    print(f"{test['name']}: {'passed' if result.returncode == 0 else 'FAILED'}", flush=True)
    if result.returncode != 0:
        failed.append(test["name"])
sys.exit(f"failed: {' '.join(failed)}" if failed else 0)
PYTHON
    fi
}

# The Debian package, orvane_<version>_<arch>.deb, cross-built by dpkg-buildpackage (its
# dependencies read from the target's libraries by dpkg-shlibdeps), and held to Debian's
# checks.
package_step() {
    changes=$(bash scripts/build-deb.sh "$arch")
    bash tests/package_lint.sh "$changes"
    ls build-deb-"$arch"/orvane_*_"$arch".deb
}

case $step in
"")
    build_step
    test_step
    package_step
    ;;
build | test | package) "${step}_step" ;;
*) echo "$0: --inside ARCH [build | test | package], not '$step'" >&2; exit 2 ;;
esac
