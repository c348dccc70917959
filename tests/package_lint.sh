#!/usr/bin/env bash
# Holds the Debian packages that scripts/build-deb.sh made to Debian's own checks: lintian
# --pedantic on the .changes prints no error or warning, the build's log gives blhc nothing
# to say (every compiler and linker call had dpkg-buildflags' flags), hardening-check finds
# every protection in the installed program, which has no RUNPATH, and the AppStream
# metadata passes appstreamcli's pedantic validation (a pedantic remark is printed, not
# failed on). Then the package's contents and dependencies.
#   package_lint.sh OUTPUT_DIR/orvane_<version>_<arch>.changes
set -euo pipefail

changes=$(realpath "$1")
dir=$(dirname "$changes")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

deb=$(ls "$dir"/orvane_*.deb | head -n 1)
[[ -f $deb ]] || fail "no orvane package beside $changes"

# Lintian complains on standard error when it runs as root; its findings go to standard
# output, one tag a line. It fails on an error or a warning, and so does a crash.
status=0
report=$(lintian --pedantic --display-info --fail-on error,warning "$changes" 2>/dev/null) || status=$?
[[ -z $report ]] || echo "$report"
if ((status != 0)) || grep -q '^[EW]: ' <<<"$report"; then
    fail "lintian reports errors or warnings for $(basename "$changes") (exit code $status)"
fi

log=${changes%.changes}.build
[[ -f $log ]] || fail "no build log $log"
# AUTOMOC asks the compiler for its predefined macros (-dM -E, preprocessing alone); blhc
# passes over that call under the native compiler's name, not under a cross compiler's.
predefines='\s*/usr/bin/[a-z0-9_]+-linux-[a-z0-9_]+-g\+\+ -dM -E -c /usr/share/cmake-\S+/Modules/CMakeCXXCompilerABI\.cpp .*'
report=$(blhc --all --ignore-line "$predefines" "$log") || fail "blhc on $(basename "$log"):
$report"
[[ -z $report ]] || fail "blhc on $(basename "$log"): $report"

dpkg-deb -x "$deb" "$scratch/root"
program=$scratch/root/usr/bin/orvane
# Control-flow protection is not asked of Debian 12's builds, nor checked; nor is branch
# protection, which Debian 13's hardening-check also looks for.
unchecked=(--nocfprotection)
[[ $(hardening-check --help 2>&1) != *--nobranchprotection* ]] || unchecked+=(--nobranchprotection)
hardening=$(hardening-check "${unchecked[@]}" "$program") ||
    fail "hardening-check: $hardening"
echo "$hardening"
for protection in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
                  "Read-only relocations" "Immediate binding"; do
    grep -q "^ $protection: yes" <<<"$hardening" || fail "hardening-check: $protection is not yes"
done
[[ -z $(readelf -d "$program" | grep -E '\((RUNPATH|RPATH)\)') ]] ||
    fail "the packaged program has a RUNPATH: $(readelf -d "$program" | grep -E 'R(UN)?PATH')"

# AppStream 1.0 (Debian 13) notes a metainfo without a <developer>, a tag that AppStream 0.16
# (Debian 12) does not know yet: from 1.0 on that note alone does not fail the check.
lenient=()
[[ $(appstreamcli --version) == *"version: 0."* ]] ||
    lenient=(--override=developer-info-missing=pedantic)
appstreamcli validate --no-net --strict --pedantic "${lenient[@]}" \
    "$scratch/root/usr/share/metainfo/org.orvane.Orvane.metainfo.xml" ||
    fail "the AppStream metadata does not validate"

id=org.orvane.Orvane
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/orvane ./usr/share/applications/$id.desktop ./usr/share/metainfo/$id.metainfo.xml \
            ./usr/share/icons/hicolor/32x32/apps/$id.png ./usr/share/icons/hicolor/scalable/apps/$id.svg \
            ./usr/share/man/man1/orvane.1.gz ./usr/share/doc/orvane/copyright ./usr/share/doc/orvane/changelog.gz; do
    grep -q " $path\$" <<<"$contents" || fail "the package lacks $path"
done
depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6widgets6 qt6-qpa-plugins; do
    grep -q "$package" <<<"$depends" || fail "the package does not depend on $package ($depends)"
done
echo "lintian, blhc, hardening-check and appstreamcli: $(basename "$deb") has no errors or warnings"
