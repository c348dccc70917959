#!/usr/bin/env bash
# The test command.
#
#   bash scripts/test.sh         the everyday one: the C++ files' shape
#                                (scripts/check-format.sh), the Release build with warnings
#                                as errors (preset "release", in build/), and the whole test
#                                suite headless, the harnesses on the real program included
#   bash scripts/test.sh --all   CI's (.ci/run): that, and the rest of the matrix below
#
# It runs as any user once scripts/deps.sh's test packages are installed; it installs them
# itself only as root, and otherwise says which are missing and how to install them.
#
# --all needs root and the Debian archive, and adds: the removal of a throwaway system
# that is still busy (tests/throwaway_cleanup.sh); a configuration and build in folders
# outside the checkout (tests/build_anywhere.sh); the suite built with clang (preset
# "clang", in build-clang/, less the harnesses on the real program, which the other builds
# run) and clang-tidy and clazy over the program's code (scripts/analyse.sh); the suite
# with AddressSanitizer and UndefinedBehaviorSanitizer (preset "asan", in build-asan/) and
# with the extended arithmetic computed by MPFR (preset "mpfr", in build-mpfr/); the Debian
# package built as Debian's build daemons build it, reproduced, linted and tried by its
# autopkgtest (scripts/check-package.sh, in build-deb/); the arm64 and i386 cross builds,
# suites and packages (scripts/test-cross.sh, in build-cross/); the Release build, suite
# and package on Debian 13 (scripts/test-debian13.sh, in build-debian13/). The last three
# work in throwaway Debian systems (scripts/fresh-debian.sh), which are made in the
# background, mostly downloading, while this machine builds; the package check runs in the
# background too, beside the host steps that start no harness on a desktop. Their logs go
# to build-all/.
# At the end the host's dpkg architectures and installed packages must be those it had
# after scripts/deps.sh. Every step prints how long it took.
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
--systems) ;; # --all's own background job, below
*) echo "usage: $0 [--all]" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."

timed() {
    local start=$SECONDS status=0
    "$@" || status=$?
    echo "== $* took $((SECONDS - start)) s"
    return "$status"
}

# --all's background job: the throwaway systems made, all three at once (mostly
# downloading), in FOLDER, and the package check run in its own as soon as it is made:
#   scripts/test.sh --systems FOLDER LOGS
# It ends when all three are made; the logs go to LOGS.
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
    prepare package check-package.sh
    prepare cross test-cross.sh
    prepare debian13 test-debian13.sh
    ready package
    # The Release suite's harnesses run beside the systems being made, never beside this.
    while [[ ! -e $logs/release-done ]]; do
        sleep 2
    done
    timed bash scripts/check-package.sh --system "$systems/package"
    ready debian13
    ready cross
    exit 0
fi

# A checkout that belongs to someone else than root gets its build folders back.
owner=$(stat -c %u:%g .)
give_back() {
    [[ $EUID -ne 0 || $owner == 0:0 ]] ||
        find . -maxdepth 1 -name 'build*' -exec chown -R "$owner" {} +
}

if ! missing=$(bash scripts/deps.sh --check test); then
    if ((EUID != 0)); then
        echo "FAIL: these Debian packages are missing: $missing" >&2
        echo "Install them with: sudo bash scripts/deps.sh test" >&2
        exit 1
    fi
    timed bash scripts/deps.sh test
fi

# A configure, build and run of the suite with one of CMakePresets.json's presets.
preset_suite() {
    cmake --preset "$1" -DORVANE_WERROR=ON &&
        cmake --build --preset "$1" &&
        ctest --preset "$1" "${@:2}"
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
finish() {
    local status=$? system
    stop_background
    for system in "$systems"/*; do
        [[ ! -e $system ]] || fresh_debian_remove "$system" || status=1
    done
    rmdir "$systems" 2>/dev/null && rm -f "$logs/systems-folder"
    rm -f "$logs/background"
    give_back
    exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The host as scripts/deps.sh left it.
host_state() {
    echo "foreign architectures: $(dpkg --print-foreign-architectures | tr '\n' ' ')"
    dpkg-query -W -f='${binary:Package} ${db:Status-Status}\n' | sort
}
host_state >"$logs/host-before.txt"

# The throwaway systems are made beside the host's first steps, and the package check runs
# in its own once the Release suite is done, beside the host steps whose tests drive no real
# program on a desktop: two such harnesses, Orca's above all, never run at once. The
# background job is a process group of its own, stopped with everything it started when
# this command ends, however it ends.
rm -f "$logs/release-done"
ORVANE_BACKGROUND=1 setsid bash scripts/test.sh --systems "$systems" "$logs" \
    >"$logs/systems.log" 2>&1 9>&- &
lane=$!
background+=("$lane")
echo "$lane" >>"$logs/background"
echo "The throwaway systems are made, and the package checked, in the background (build-all/systems.log)."

timed bash tests/throwaway_cleanup.sh
timed bash scripts/check-format.sh
timed preset_suite release
touch "$logs/release-done"
timed bash tests/build_anywhere.sh
timed preset_suite clang -LE e2e
timed bash scripts/analyse.sh

start=$SECONDS
lane_status=0
wait "$lane" || lane_status=$?
cat "$logs/systems.log"
echo "== the background job ended $((SECONDS - start)) s after the steps above"
((lane_status == 0)) || { echo "FAIL: the package check or a throwaway system (above)"; exit 1; }

timed preset_suite asan
timed preset_suite mpfr
timed bash scripts/test-debian13.sh --system "$systems/debian13"
timed bash scripts/test-cross.sh --system "$systems/cross"

host_state >"$logs/host-after.txt"
head -n 1 "$logs/host-after.txt"
echo "installed packages: $(grep -c ' installed$' "$logs/host-before.txt") before, $(grep -c ' installed$' "$logs/host-after.txt") after"
diff "$logs/host-before.txt" "$logs/host-after.txt" ||
    { echo "FAIL: the host's architectures or packages changed (above)"; exit 1; }
echo "PASS: the whole matrix; the host's architectures and packages are as they were"
