#!/usr/bin/env bash
# Installs the build into a scratch directory and checks what a desktop finds there: the
# program, its entry, its metadata, its icons, its manual page and its licence, and that the
# program loads its libraries from the system's folders alone. The Debian package is
# checked by package_lint.sh.
#   install_check.sh BUILD_DIR
set -euo pipefail

build=$1
source "$(dirname "$0")/desktop_files.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr >/dev/null

for file in "${desktop_files[@]}"; do
    [[ -e $scratch/root/$file ]] || fail "no $file"
done
root=$scratch/root/usr
id=$desktop_id
[[ -x $root/bin/orvane ]] || fail "bin/orvane is not executable"
desktop-file-validate "$root/share/applications/$id.desktop" || fail "the desktop entry is not valid"
validate_metainfo "$root/share/metainfo/$id.metainfo.xml" || fail "the metainfo is not valid"
grep -qx "Exec=orvane" "$root/share/applications/$id.desktop" || fail "the entry does not start bin/orvane"
grep -qx "Icon=$id" "$root/share/applications/$id.desktop" || fail "the entry names another icon"
for size in 32 48 64 128 256; do
    icon=$root/share/icons/hicolor/${size}x${size}/apps/$id.png
    # A PNG's width and height are the big-endian words at bytes 16 and 20.
    [[ $(od -An -j16 -N8 -tx1 "$icon" | tr -d ' \n') == $(printf '%08x%08x' "$size" "$size") ]] ||
        fail "$icon is not $size x $size"
done
grep -q '<svg' "$root/share/icons/hicolor/scalable/apps/$id.svg" || fail "the scalable icon is no SVG"
[[ $(zcat "$root/share/man/man1/orvane.1.gz" | sed -n 's/^\.SH //p' | tr '\n' ' ') == *ENVIRONMENT* ]] ||
    fail "no manual page with its ENVIRONMENT section"
grep -q '^License: Expat' "$root/share/doc/orvane/copyright" || fail "no copyright file"

# The program finds its libraries in the system's folders: the installed one has no RUNPATH,
# and the build tree's holds no empty entry (the current folder, wherever it is started).
[[ -z $(readelf -d "$root/bin/orvane" | grep -E '\((RUNPATH|RPATH)\)') ]] ||
    fail "the installed program has a RUNPATH: $(readelf -d "$root/bin/orvane" | grep -E 'R(UN)?PATH')"
if runpath=$(readelf -d "$build/app/orvane" | grep -E '\((RUNPATH|RPATH)\)'); then
    runpath=$(sed 's/.*\[\(.*\)\]$/\1/' <<<"$runpath")
    [[ ! $runpath =~ (^|:)(:|$) ]] || fail "the build tree's program has an empty RUNPATH entry: [$runpath]"
fi
echo "installed: bin/orvane and what a desktop finds, no RUNPATH${runpath:+ (build tree: $runpath)}"
