#!/usr/bin/env bash
# Configures the build in temporary folders outside the checkout, once with Google Benchmark
# (the benchmarks' targets are generated, the bare window's layout among them) and once as
# though it were missing, and checks that every file of the generated build has one rule (a
# dry run of the whole build). The first one builds the program and the bare window, and
# the program has no empty RUNPATH entry.
#   build_anywhere.sh
set -euo pipefail
cd "$(dirname "$0")/.."

source=$PWD
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

build() {
    local name=$1
    shift
    local folder=$scratch/$name
    cmake -S "$source" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_WERROR=ON "$@" \
        >"$scratch/$name.log" 2>&1 || { cat "$scratch/$name.log"; fail "$name: configure"; }
    ninja -C "$folder" -n >/dev/null 2>"$scratch/$name.dry" ||
        { cat "$scratch/$name.dry"; fail "$name: the generated build is not valid"; }
    echo "$name: configured in a folder outside the checkout"
}

build_program() {
    local name=$1 folder=$scratch/$1
    ninja -C "$folder" orvane >>"$scratch/$name.log" 2>&1 ||
        { tail -n 30 "$scratch/$name.log"; fail "$name: building the program"; }
    local runpath
    runpath=$(readelf -d "$folder/app/orvane" | grep -E '\((RUNPATH|RPATH)\)' || true)
    [[ ! $runpath =~ \[(.*:)?(:.*)?\]$ ]] || fail "$name: empty RUNPATH entry: $runpath"
    echo "$name: the program built, no empty RUNPATH entry"
}

if compgen -G '/usr/lib/*/cmake/benchmark/benchmarkConfig.cmake' >/dev/null; then
    build with-benchmark -DORVANE_BUILD_BENCHMARKS=ON
    build_program with-benchmark
    # The layout the bare window is built from is made at configure time in the build folder.
    ninja -C "$scratch/with-benchmark" bare_window >/dev/null || fail "with-benchmark: the bare window"
    echo "with-benchmark: the bare window built"
else
    echo "Google Benchmark is not installed: the build with the benchmarks is left out"
fi
build without-benchmark -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DBUILD_TESTING=OFF
