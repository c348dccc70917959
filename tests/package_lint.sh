#!/usr/bin/env bash
# Builds the Debian package and holds it to Debian's own checks: lintian must print no
# error or warning, and the AppStream metadata must pass appstreamcli's pedantic validation
# with no error or warning (a pedantic remark is printed, not failed on).
#   package_lint.sh BUILD_DIR
set -euo pipefail

build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$scratch" >/dev/null
debs=("$scratch"/orvane_*.deb)
deb=${debs[0]}
[[ -f $deb ]] || fail "cpack made no orvane package"

# Lintian complains on standard error when it runs as root; its findings go to standard
# output, one tag a line. It fails on an error or a warning, and so does a crash.
status=0
report=$(lintian --pedantic --display-info --fail-on error,warning "$deb" 2>/dev/null) || status=$?
[[ -z $report ]] || echo "$report"
if ((status != 0)) || grep -q '^[EW]: ' <<<"$report"; then
    fail "lintian reports errors or warnings for $(basename "$deb") (exit code $status)"
fi

dpkg-deb -x "$deb" "$scratch/root"
# AppStream 1.0 (Debian 13) notes a metainfo without a <developer>, a tag that AppStream 0.16
# (Debian 12) does not know yet: from 1.0 on that note alone does not fail the check.
lenient=()
[[ $(appstreamcli --version) == *"version: 0."* ]] ||
    lenient=(--override=developer-info-missing=pedantic)
appstreamcli validate --no-net --strict --pedantic "${lenient[@]}" \
    "$scratch/root/usr/share/metainfo/org.orvane.Orvane.metainfo.xml" ||
    fail "the AppStream metadata does not validate"
echo "lintian and appstreamcli: $(basename "$deb") has no errors or warnings"
