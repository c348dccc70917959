#!/usr/bin/env bash
# Holds the project's C++ files (the ones git knows) to .clang-format: prints where one
# differs and fails, changing nothing. `clang-format -i FILE` puts a file in shape.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files '*.cpp' '*.h')
((${#files[@]})) || { echo "FAIL: no C++ files found" >&2; exit 1; }
clang-format --dry-run --Werror "${files[@]}"
echo "clang-format: ${#files[@]} files in the shape of .clang-format"
