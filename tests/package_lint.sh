#!/usr/bin/env bash
# Holds the Debian packages that scripts/build-deb.sh made to Debian's own checks, with the
# tools of the release it runs on: lintian --pedantic over the .changes (the source package
# and the binary packages it holds) prints no error or warning; the build's log gives blhc
# nothing to say (every compiler and linker call had dpkg-buildflags' flags); hardening-check
# finds in the installed program every protection that this release's dpkg-buildflags turns
# on with hardening=+all, and skips only what it says why; the program has no RUNPATH; the
# AppStream metadata validates (desktop_files.sh). Then the package's contents and
# dependencies.
#   package_lint.sh OUTPUT_DIR/orvane_<version>_<arch>.changes
set -euo pipefail
source "$(dirname "$0")/desktop_files.sh"

changes=$(realpath "$1")
dir=$(dirname "$changes")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

deb=$(ls "$dir"/orvane_*.deb | head -n 1)
[[ -f $deb ]] || fail "no orvane package beside $changes"
arch=$(dpkg-deb -f "$deb" Architecture)

# Lintian complains on standard error when it runs as root; its findings go to standard
# output, one tag a line. It fails on an error or a warning, and so does a crash.
status=0
report=$(lintian --pedantic --display-info --fail-on error,warning "$changes" 2>/dev/null) || status=$?
echo "lintian over $(sed -n 's/^Architecture: //p' "$changes") of $(basename "$changes"):"
echo "${report:-(nothing to say)}"
# Lintian runs appstreamcli validate-tree itself, and warns appstream-metadata-validation-failed
# on AppStream 1.0's remarks that validate_metainfo (desktop_files.sh) prints but lets through:
# that warning alone does not fail here, since validate_metainfo checks the same file below.
if grep '^[EW]: ' <<<"$report" | grep -qv ': appstream-metadata-validation-failed '; then
    status=1
elif ((status == 2)); then
    status=0
fi
((status == 0)) || fail "lintian reports errors or warnings for $(basename "$changes")"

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

# What hardening=+all turns on for this architecture in this release's dpkg-buildflags, and
# hardening-check's option that skips the check of each protection it knows.
enabled=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-architecture -a "$arch" -c \
    dpkg-buildflags --query-features hardening 2>/dev/null |
    awk '/^Feature:/ { feature = $2 } /^Enabled: yes/ { print feature }')
known=$( (hardening-check --help 2>&1 || true) | grep -o -- '--no[a-z]*' | sort -u)
# The feature each check stands for; branch protection is arm64's (BTI and PAC), control
# flow protection x86's (CET), both asked for by the feature "branch".
declare -A feature_of=([--nopie]=pie [--nostackprotector]=stackprotector [--nofortify]=fortify
    [--norelro]=relro [--nobindnow]=bindnow [--nostackclash]=stackclash)
case $arch in
amd64 | i386) feature_of[--nocfprotection]=branch ;;
arm64) feature_of[--nobranchprotection]=branch ;;
esac
skipped=()
for option in $known; do
    case $option in
    --nocfprotection | --nobranchprotection)
        if [[ -z ${feature_of[$option]:-} ]]; then
            echo "hardening-check $option: a protection of another architecture than $arch"
            skipped+=("$option")
            continue
        fi
        ;;
    esac
    feature=${feature_of[$option]:-}
    [[ -n $feature ]] || continue
    if ! grep -qx "$feature" <<<"$enabled"; then
        echo "hardening-check $option: hardening=+all of this release's dpkg-buildflags does not turn on '$feature' for $arch"
        skipped+=("$option")
    elif [[ $option == --nocfprotection ]]; then
        # The linker marks a program IBT and SHSTK only if every object it links has the
        # mark, the C library's start files included; where this release's have none (Debian
        # 13's), no program linked here has it, and the compiler calls in the build log must
        # carry -fcf-protection instead.
        start=/usr/lib/$(dpkg-architecture -a "$arch" -q DEB_HOST_MULTIARCH 2>/dev/null)/Scrt1.o
        if ! readelf -n "$start" | grep -q 'x86 feature: IBT, SHSTK'; then
            echo "hardening-check $option: $start of this release has no IBT and SHSTK mark, so no program linked with it has; the build log's -fcf-protection is checked instead"
            grep -q -- '-fcf-protection' "$log" || fail "the build log has no -fcf-protection, which '$feature' asks for"
            skipped+=("$option")
        fi
    fi
done
# Every feature turned on is checked here, or by blhc above (it holds each compiler and
# linker call to dpkg-buildflags' flags): format's warnings, the strong stack protector's
# and stack clash protection's flags where this hardening-check has no check of its own.
for feature in $enabled; do
    case $feature in
    format | stackprotectorstrong) continue ;;
    stackclash) [[ $known == *--nostackclash* ]] || continue ;;
    esac
    [[ " ${feature_of[*]} " == *" $feature "* ]] ||
        fail "hardening=+all turns on '$feature', which neither hardening-check nor blhc is known to check"
done
hardening=$(hardening-check "${skipped[@]}" "$program") || fail "hardening-check: $hardening"
echo "$hardening"
[[ -z $(readelf -d "$program" | grep -E '\((RUNPATH|RPATH)\)') ]] ||
    fail "the packaged program has a RUNPATH: $(readelf -d "$program" | grep -E 'R(UN)?PATH')"

validate_metainfo "$scratch/root/usr/share/metainfo/$desktop_id.metainfo.xml" ||
    fail "the AppStream metadata does not validate"

contents=$(dpkg-deb -c "$deb")
for path in "${desktop_files[@]}" usr/share/doc/orvane/changelog.gz; do
    grep -q " ./$path\$" <<<"$contents" || fail "the package lacks /$path"
done
depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6widgets6 qt6-qpa-plugins; do
    grep -q "$package" <<<"$depends" || fail "the package does not depend on $package ($depends)"
done
echo "lintian, blhc, hardening-check and appstreamcli: $(basename "$deb") has no errors or warnings"
