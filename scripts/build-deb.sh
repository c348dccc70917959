#!/usr/bin/env bash
# Builds Orvane's Debian packages the way Debian does, with dpkg-buildpackage from debian/,
# in a fresh copy of the checkout (its files known to git, as a clean clone has them) in a
# folder of its own, and puts the .deb files, the .changes, the .buildinfo and the build's
# log (orvane_<version>_<arch>.build, the one blhc reads) into the output folder.
#   scripts/build-deb.sh [--output DIR] [ARCH]
# ARCH, when given and not this machine's, makes a cross build with Debian's profiles
# (cross, nocheck); the default output folder is build-deb/ (build-deb-ARCH/).
set -euo pipefail
cd "$(dirname "$0")/.."

output=
while (($#)); do
    case $1 in
        --output) output=$2; shift 2 ;;
        -*) echo "usage: $0 [--output DIR] [ARCH]" >&2; exit 2 ;;
        *) break ;;
    esac
done
native=$(dpkg --print-architecture)
arch=${1:-$native}
output=$(realpath -m "${output:-build-deb${1:+-$arch}}")
options=(-us -uc -b)
if [[ $arch != "$native" ]]; then
    options+=(-a "$arch" -Pcross,nocheck)
fi

work=$(mktemp -d /tmp/orvane-deb-XXXXXX)
trap 'rm -rf "$work"' EXIT
source=$work/orvane
mkdir "$source"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' file; do
        [[ -e $file ]] && printf '%s\0' "$file"
    done | tar --null -T - -cf - | tar -C "$source" -xf -
else
    tar --exclude='./build*' --exclude=./.git -cf - . | tar -C "$source" -xf -
fi

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
log=$work/orvane_${version}_$arch.build
(cd "$source" && dpkg-buildpackage "${options[@]}") >"$log" 2>&1 || {
    tail -n 40 "$log" >&2
    echo "FAIL: dpkg-buildpackage ${options[*]} (the whole log: $log, kept)" >&2
    trap - EXIT
    exit 1
}
mkdir -p "$output"
changes=$work/orvane_${version}_$arch.changes
# The .changes names the packages and the .buildinfo it was made with.
for file in "$changes" "$log" $(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]* [0-9]* [^ ]* [^ ]* //p' "$changes"); do
    cp "$work/$(basename "$file")" "$output/"
done
echo "$output/$(basename "$changes")"
