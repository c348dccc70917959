#!/usr/bin/env bash
# Static analysis of the program's own code, numbers/, window/ (accessible/ included) and
# app/: clang-tidy with the checks of .clang-tidy (bugprone-*, performance-*), and clazy,
# Qt's analyser, at its levels 0 and 1.
# Both must find nothing. They read the compile commands of the clang build (CMakePresets.json,
# preset "clang", in build-clang/; with the tests, whose differential test compiles both ways
# of computing the extended arithmetic), which is configured here if it is not yet, and
# whose generated headers are built.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-clang
[[ -f $build/compile_commands.json ]] || cmake --preset clang >/dev/null
# The layout's header and the moc files the sources include.
cmake --build $build --target window_autogen accessible_autogen shell_autogen desktopsettings_autogen regionalsettings_autogen caretblink_autogen orvane_autogen \
    >/dev/null

mapfile -t files < <(git ls-files 'numbers/*.cpp' 'window/*.cpp' 'app/*.cpp' 2>/dev/null ||
                     ls numbers/*.cpp window/*.cpp window/accessible/*.cpp app/*.cpp)
# The sources this build compiles (both extended_*.cpp where MPFR is installed beside x87).
mapfile -t files < <(python3 - $build/compile_commands.json "${files[@]}" <<'PYTHON'
import json, os, sys
compiled = {os.path.realpath(entry["file"]) for entry in json.load(open(sys.argv[1]))}
for name in sys.argv[2:]:
    if os.path.realpath(name) in compiled:
        print(name)
PYTHON
)

# Runs `ANALYSER FILE` over every file, as many at once as there are processors; prints each
# one's report whole, in the files' order, and fails if any failed or reported anything.
over_files() {
    local reports status=0 i
    reports=$(mktemp -d)
    for i in "${!files[@]}"; do
        while (($(jobs -rp | wc -l) >= $(nproc))); do
            wait -n || true
        done
        { "$@" "${files[i]}" >"$reports/$i" 2>&1 || echo "(exit code $?)" >>"$reports/$i"; } &
    done
    wait
    for i in "${!files[@]}"; do
        if [[ -s $reports/$i ]]; then
            echo "${files[i]}:"
            cat "$reports/$i"
            status=1
        fi
    done
    rm -r "$reports"
    return $status
}
tidy() { clang-tidy -p $build --quiet "$1" 2>/dev/null; }
clazy() {
    clazy-standalone -p $build/compile_commands.json -checks=level0,level1 \
        -header-filter='/(window|app)/' -extra-arg=-Werror "$1"
}

status=0
echo "clang-tidy over ${#files[@]} files: $(clang-tidy --version | sed -n 's/.*version //p')"
over_files tidy || status=1
echo "clazy (levels 0 and 1) over ${#files[@]} files: $(clazy-standalone --version | sed -n 's/^clazy version //p')"
over_files clazy || status=1

if ((status != 0)); then
    echo "FAIL: the analysers found something (above)" >&2
    exit 1
fi
echo "clang-tidy and clazy: no finding"
