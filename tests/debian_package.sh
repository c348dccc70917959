#!/usr/bin/env bash
# Builds the Debian packages twice with scripts/build-deb.sh, each time in a fresh copy of
# the checkout in a folder of its own, and expects byte-identical .deb files (the build
# depends on neither its folder nor the time); then holds the packages to Debian's checks
# (package_lint.sh). Prints each package's SHA-256.
#   debian_package.sh [OUTPUT_DIR]   (default: build-deb)
set -euo pipefail
cd "$(dirname "$0")/.."

output=$(realpath -m "${1:-build-deb}")
again=$(mktemp -d)
trap 'rm -rf "$again"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$output"
changes=$(bash scripts/build-deb.sh --output "$output")
bash scripts/build-deb.sh --output "$again" >/dev/null

count=0
for deb in "$output"/*.deb; do
    other=$again/$(basename "$deb")
    [[ -f $other ]] || fail "the second build made no $(basename "$deb")"
    cmp "$deb" "$other" || fail "$(basename "$deb") differs between two builds in different folders"
    sha256sum "$deb" | sed "s|$output/||"
    count=$((count + 1))
done
((count == $(ls "$again"/*.deb | wc -l) && count > 0)) || fail "the two builds made different packages"
echo "reproducible: $count packages byte-identical from two builds in different folders"

bash tests/package_lint.sh "$changes"
