#!/usr/bin/env bash
# Builds Orvane's Debian packages with dpkg-buildpackage from debian/, from the checkout's
# current commit alone (git archive: what is not committed stays out), in a folder of its
# own, and puts what the build made into the output folder: the source package (.dsc and
# its tarball), the .deb files, the .changes that holds them all, the .buildinfo, and the
# build's log (orvane_<version>_<arch>.build, the one blhc reads). Prints the .changes.
#   scripts/build-deb.sh [--output DIR] [--source | ARCH]
# ARCH, when given and not this machine's, makes a binary-only cross build with Debian's
# profiles (cross, nocheck); the default output folder is build-deb/ (build-deb-ARCH/).
# --source makes the source package alone (orvane_<version>_source.changes), which needs
# neither the Build-Depends nor a compiler.
set -euo pipefail
cd "$(dirname "$0")/.."

output=
source_only=
while (($#)); do
    case $1 in
        --output) output=$2; shift 2 ;;
        --source) source_only=1; shift ;;
        -*) echo "usage: $0 [--output DIR] [--source | ARCH]" >&2; exit 2 ;;
        *) break ;;
    esac
done
native=$(dpkg --print-architecture)
arch=${1:-$native}
output=$(realpath -m "${output:-build-deb${1:+-$arch}}")
options=(-us -uc)
if [[ -n $source_only ]]; then
    # The tree comes from git archive, clean already.
    arch=source
    options+=(-S -nc -d)
elif [[ $arch != "$native" ]]; then
    options+=(-b -a "$arch" -Pcross,nocheck)
fi

work=$(mktemp -d /tmp/orvane-deb-XXXXXX)
trap 'rm -rf "$work"' EXIT
git archive --format=tar --prefix=orvane/ HEAD | tar -x -C "$work"

version=$(dpkg-parsechangelog -l "$work/orvane/debian/changelog" -S Version)
log=$work/orvane_${version}_$arch.build
(cd "$work/orvane" && dpkg-buildpackage "${options[@]}") >"$log" 2>&1 || {
    tail -n 40 "$log" >&2
    mkdir -p "$output"
    cp "$log" "$output/"
    echo "FAIL: dpkg-buildpackage ${options[*]} (the whole log: $output/$(basename "$log"))" >&2
    exit 1
}
mkdir -p "$output"
changes=$work/orvane_${version}_$arch.changes
# The .changes names the packages, the source package and the .buildinfo it was made with.
for file in "$changes" "$log" $(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]* [0-9]* [^ ]* [^ ]* //p' "$changes"); do
    cp "$work/$(basename "$file")" "$output/"
done
echo "$output/$(basename "$changes")"
