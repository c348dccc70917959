#!/usr/bin/env bash
# Static analysis of the program's own code, window/ and app/: clang-tidy with the checks of
# .clang-tidy (bugprone-*, performance-*), and clazy, Qt's analyser, at its levels 0 and 1.
# Both must find nothing. They read the compile commands of the clang build (CMakePresets.json,
# preset "clang", in build-clang/; with the tests, whose differential test compiles both ways
# of computing the extended arithmetic), which is configured here if it is not yet, and
# whose generated headers are built.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-clang
[[ -f $build/compile_commands.json ]] || cmake --preset clang >/dev/null
# The layout's header and the moc files the sources include.
cmake --build $build --target window_autogen shell_autogen regionalsettings_autogen orvane_autogen \
    >/dev/null

mapfile -t files < <(git ls-files 'window/*.cpp' 'app/*.cpp' 2>/dev/null ||
                     ls window/*.cpp app/*.cpp)
# The sources this build compiles (both extended_*.cpp where MPFR is installed beside x87).
mapfile -t files < <(python3 - $build/compile_commands.json "${files[@]}" <<'PYTHON'
import json, os, sys
compiled = {os.path.realpath(entry["file"]) for entry in json.load(open(sys.argv[1]))}
for name in sys.argv[2:]:
    if os.path.realpath(name) in compiled:
        print(name)
PYTHON
)

status=0
echo "clang-tidy over ${#files[@]} files: $(clang-tidy --version | sed -n 's/.*version //p')"
clang-tidy -p $build --quiet "${files[@]}" 2>/dev/null || status=$?

echo "clazy (levels 0 and 1) over ${#files[@]} files: $(clazy-standalone --version | sed -n 's/^clazy version //p')"
for file in "${files[@]}"; do
    report=$(clazy-standalone -p $build/compile_commands.json -checks=level0,level1 \
        -header-filter='/(window|app)/' -extra-arg=-Werror "$file" 2>&1) || status=1
    if [[ -n $report ]]; then
        echo "$report"
        status=1
    fi
done

if ((status != 0)); then
    echo "FAIL: the analysers found something (above)" >&2
    exit 1
fi
echo "clang-tidy and clazy: no finding"
