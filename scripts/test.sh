#!/usr/bin/env bash
# The test command.
#
#   bash scripts/test.sh         the everyday one: the C++ files' shape
#                                (scripts/check-format.sh), the Release build with warnings
#                                as errors (preset "release", in build/), and the whole test
#                                suite headless, the harnesses on the real program included
#   bash scripts/test.sh --all   CI's (.ci/run): that, and the rest of the matrix below
#
# It runs as any user once scripts/deps.sh's test packages are installed (--all: its all
# packages); it installs them itself only as root, and otherwise says which are missing
# and how to install them.
#
# --all needs root and the Debian archive, and adds: the removal of a throwaway system
# that is still busy (tests/throwaway_cleanup.sh); a configuration and build in folders
# outside the checkout (tests/build_anywhere.sh); the suite built with clang (preset
# "clang", in build-clang/, less the harnesses on the real program, which the other builds
# run) and clang-tidy and clazy over the program's code (scripts/analyse.sh); the suite
# with AddressSanitizer and UndefinedBehaviorSanitizer (preset "asan", in build-asan/);
# the Debian package built as Debian's build daemons build it (sbuild, unprivileged, without
# the network, the suite inside the build), reproduced, linted and tried by its autopkgtest
# (scripts/check-package.sh, in build-deb/); the arm64, i386 and s390x cross builds, suites
# and packages (scripts/test-cross.sh, in build-cross/); the Release build and suite on
# Debian 13, and its package built, linted and tried there as on Debian 12
# (scripts/test-debian13.sh, in build-debian13/). The cross builds and Debian 13's suite
# work in throwaway Debian systems (scripts/fresh-debian.sh). The suite with the extended
# arithmetic computed by MPFR is the arm64 and s390x builds', whose arithmetic it is;
# preset "mpfr" runs it here too, for a change to that code.
# Two lanes run side by side: this machine's steps, then Debian 13, in the foreground; the
# package check while the cross builds' system is made (mostly downloading), then the cross
# builds, in the background, with their logs in build-all/. Steps that start a desktop take
# turns (scripts/one-desktop.sh), so that no two run at once, and run ahead of the builds.
# On every exit, a failed run's too, the host's dpkg architectures and packages (names,
# architectures, versions and states) must be those it had after scripts/deps.sh, and what
# changed is printed. Every step prints how long it took.
set -euo pipefail
all=
case ${1:-} in
"") ;;
--all)
    all=1
    ((EUID == 0)) || { echo "FAIL: --all needs root (sudo bash scripts/test.sh --all)" >&2; exit 1; }
    # The throwaway systems' mounts stay in this command's own mount namespace.
    source "$(dirname "$0")/fresh-debian.sh"
    ;;
--systems) ;; # --all's background lane, below
*) echo "usage: $0 [--all]" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
source scripts/one-desktop.sh

timed() {
    local start=$SECONDS status=0
    "$@" || status=$?
    echo "== $* took $((SECONDS - start)) s"
    return "$status"
}

# --all's background lane: the cross builds' throwaway system made (mostly downloading), in
# FOLDER, while the package check runs; then the cross builds in it:
#   scripts/test.sh --systems FOLDER LOGS
# The logs of making the systems go to LOGS.
if [[ ${1:-} == --systems ]]; then
    systems=$2 logs=$3
    declare -A preparing
    # NAME SCRIPT: SCRIPT --prepare makes its system; ready NAME waits for it.
    prepare() {
        bash "scripts/$2" --prepare "$systems/$1" >"$logs/prepare-$1.log" 2>&1 &
        preparing[$1]=$!
    }
    ready() {
        local start=$SECONDS
        wait "${preparing[$1]}" || { cat "$logs/prepare-$1.log"; echo "FAIL: making the $1 system"; exit 1; }
        echo "== the $1 system was ready after $((SECONDS - start)) s more"
    }
    prepare cross test-cross.sh
    timed bash scripts/check-package.sh
    ready cross
    timed bash scripts/test-cross.sh --system "$systems/cross"
    exit 0
fi

# A checkout that belongs to someone else than root gets its build folders back.
owner=$(stat -c %u:%g .)
give_back() {
    [[ $EUID -ne 0 || $owner == 0:0 ]] ||
        find . -maxdepth 1 -name 'build*' -exec chown -R "$owner" {} +
}

# The everyday command's packages, or the whole matrix's.
packages=test
[[ -z $all ]] || packages=all
if ! missing=$(bash scripts/deps.sh --check $packages); then
    if ((EUID != 0)); then
        echo "FAIL: these Debian packages are missing: $missing" >&2
        echo "Install them with: sudo bash scripts/deps.sh $packages" >&2
        exit 1
    fi
    timed bash scripts/deps.sh $packages
fi

# A configure, build and run of the suite with one of CMakePresets.json's presets.
preset_suite() {
    cmake --preset "$1" -DORVANE_WERROR=ON &&
        cmake --build --preset "$1" &&
        one_desktop ctest --preset "$1" "${@:2}"
}

if [[ -z $all ]]; then
    trap give_back EXIT
    timed bash scripts/check-format.sh
    timed preset_suite release
    exit 0
fi

logs=$PWD/build-all
mkdir -p "$logs"
exec 9>"$logs/lock"
flock -n 9 || { echo "FAIL: another scripts/test.sh --all runs in this checkout" >&2; exit 1; }
# The background jobs of a run that was killed outright.
if [[ -f $logs/background ]]; then
    while read -r group; do
        if tr '\0' '\n' <"/proc/$group/environ" 2>/dev/null | grep -q '^ORVANE_BACKGROUND='; then
            echo "Stopping the background job $group of an earlier run"
            kill -KILL -- "-$group" 2>/dev/null || true
        fi
    done <"$logs/background"
    rm "$logs/background"
fi
# The throwaway systems of a run that was killed outright (its mounts went with its mount
# namespace): removed as any other, never through a mount.
if [[ -f $logs/systems-folder ]]; then
    old_systems=$(cat "$logs/systems-folder")
    if [[ $old_systems == /var/tmp/orvane-all-* && -d $old_systems ]]; then
        echo "Removing the throwaway systems of an earlier run: $old_systems"
        for system in "$old_systems"/*; do
            [[ ! -e $system ]] || fresh_debian_remove "$system" || true
        done
        rmdir "$old_systems" || true
    fi
    rm "$logs/systems-folder"
fi

systems=$(mktemp -d /var/tmp/orvane-all-XXXXXX)
# sbuild's and autopkgtest's work folders go there too, for their unprivileged user.
chmod 711 "$systems"
export ORVANE_SCRATCH=$systems
echo "$systems" >"$logs/systems-folder"
background=()
# Each background job is a process group of its own, stopped with everything it started
# when this command ends, however it ends.
stop_background() {
    local group
    for group in "${background[@]}"; do
        kill -TERM -- "-$group" 2>/dev/null || true
    done
    for _ in $(seq 30); do
        for group in "${background[@]}"; do
            if kill -0 -- "-$group" 2>/dev/null; then
                sleep 1
                continue 2
            fi
        done
        break
    done
    for group in "${background[@]}"; do
        kill -KILL -- "-$group" 2>/dev/null || true
    done
}
# The host as scripts/deps.sh left it: its foreign architectures, and each package's name,
# architecture, version and state.
host_state() {
    echo "foreign architectures: $(dpkg --print-foreign-architectures | tr '\n' ' ')"
    dpkg-query -W -f='${Package}:${Architecture} ${Version} ${db:Status-Status}\n' | sort
}
# Compared on every exit, a failed run's included, once the background jobs and the systems
# are gone.
check_host() {
    [[ -f $logs/host-before.txt ]] || return 0
    host_state >"$logs/host-after.txt"
    head -n 1 "$logs/host-after.txt"
    echo "installed packages: $(grep -c ' installed$' "$logs/host-before.txt") before," \
        "$(grep -c ' installed$' "$logs/host-after.txt") after"
    diff "$logs/host-before.txt" "$logs/host-after.txt" ||
        { echo "FAIL: the host's architectures or packages changed (above)"; return 1; }
}
finish() {
    local status=$? system
    stop_background
    for system in "$systems"/*; do
        [[ ! -e $system ]] || fresh_debian_remove "$system" || status=1
    done
    rmdir "$systems" 2>/dev/null && rm -f "$logs/systems-folder"
    rm -f "$logs/background"
    check_host || status=1
    ((status != 0)) || echo "PASS: the whole matrix; the host's architectures and packages are as they were"
    give_back
    exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

rm -f "$logs/host-before.txt" "$logs/host-after.txt"
host_state >"$logs/host-before.txt"

# Every step runs behind those that start a desktop (scripts/one-desktop.sh), which take
# turns on this lock.
export ORVANE_DESKTOP_LOCK=$logs/desktop.lock
renice -n 10 -p $$ >/dev/null
# NAME COMMAND...: COMMAND in the background, a process group of its own, stopped with
# everything it started when this command ends, however it ends; its output in
# build-all/NAME.log.
in_background() {
    ORVANE_BACKGROUND=1 setsid "${@:2}" >"$logs/$1.log" 2>&1 9>&- &
    background+=("$!")
    echo "$!" >>"$logs/background"
}
# Debian 13's system, for the last step of this lane.
in_background prepare-debian13 bash scripts/test-debian13.sh --prepare "$systems/debian13"
debian13=$!
in_background systems bash scripts/test.sh --systems "$systems" "$logs"
lane=$!
echo "The package check and the cross builds run in the background (build-all/systems.log)."

timed bash tests/throwaway_cleanup.sh
timed bash scripts/check-format.sh
timed preset_suite release
timed bash tests/build_anywhere.sh
timed preset_suite clang -LE e2e
timed bash scripts/analyse.sh
timed preset_suite asan
start=$SECONDS
wait "$debian13" || { cat "$logs/prepare-debian13.log"; echo "FAIL: making the Debian 13 system"; exit 1; }
echo "== the Debian 13 system was ready after $((SECONDS - start)) s more"
timed bash scripts/test-debian13.sh --system "$systems/debian13"

start=$SECONDS
lane_status=0
wait "$lane" || lane_status=$?
cat "$logs/systems.log"
echo "== the background lane ended $((SECONDS - start)) s after the steps above"
((lane_status == 0)) || { echo "FAIL: the package check or the cross builds (above)"; exit 1; }
