# The minimal Debian systems Orvane is built and tried in, as tarballs: mmdebstrap's buildd
# variant of a release (its essential packages, apt, build-essential and passwd), the
# tarball that sbuild and autopkgtest unpack for each build and test
# (scripts/debian-build-tools.sh) and that the throwaway systems start from
# (scripts/fresh-debian.sh). Sourced:
#
#     source scripts/debian-tarball.sh
#     debian_tarball RELEASE [point]   prints the path of RELEASE's tarball (bookworm, trixie);
#                                      with point, of its point release alone, without the
#                                      security archive (RELEASE-point.tar)
#
# The point release is for a system that holds several architectures: the packages they
# share (Multi-Arch: same, the C library first) must have the same version on each, and the
# security archive does not always build an update for every architecture at once (an
# update of libc6 for amd64 and arm64 but not yet for s390x has been seen).
#
# A release's tarball is kept as /var/cache/orvane/RELEASE.tar (with its mirrors and this
# file's text, hashed, in RELEASE.tar.key), made when it is missing, after a week, or when
# either changes, and never kept beside an older one. Builds of one release made at the same
# time wait for each other, so that the release is made once. Its apt sources are the host's
# Debian mirror and security mirror where the host has them (apt-cache policy),
# deb.debian.org where it has none; the host's apt proxy is used too. Needs root, mmdebstrap
# and the Debian archive.

debian_tarball_cache=${ORVANE_CACHE:-/var/cache/orvane}
debian_tarball_self=$(realpath "${BASH_SOURCE[0]}")

# The host's mirror for a label of apt-cache policy (Debian, Debian-Security), or nothing.
debian_host_mirror() {
    apt-cache policy 2>/dev/null | awk -v label="l=$1," '
        /^ *[0-9]+ (http|https|ftp):/ { url = $2 }
        /^ *release / && index($0 ",", label) && /o=Debian,/ { print url; exit }'
}

debian_mirror=$(debian_host_mirror Debian)
debian_mirror=${debian_mirror:-http://deb.debian.org/debian}
debian_security=$(debian_host_mirror Debian-Security)
debian_security=${debian_security:-http://deb.debian.org/debian-security}
# The host's apt proxy, for mmdebstrap and what runs in the systems too, unless the
# environment names one.
if [[ -z ${http_proxy:-} ]]; then
    eval "$(apt-config shell http_proxy Acquire::http::Proxy)"
    [[ -z ${http_proxy:-} ]] || export http_proxy
fi

# RELEASE's apt sources, one line each; with point, the point release's alone.
debian_sources() {
    echo "deb $debian_mirror $1 main"
    echo "deb $debian_mirror $1-updates main"
    [[ ${2:-} == point ]] || echo "deb $debian_security $1-security main"
}

debian_tarball() {
    local release=$1 kind=${2:-} tarball partial key lock status=0 sources
    command -v mmdebstrap >/dev/null ||
        { echo "FAIL: mmdebstrap is missing (scripts/deps.sh all)" >&2; return 1; }
    mkdir -p "$debian_tarball_cache"
    tarball=$debian_tarball_cache/$release${kind:+-$kind}.tar
    key=$( { debian_sources "$release" "$kind"; cat "$debian_tarball_self"; } | sha256sum | cut -c1-16)
    exec {lock}>"${tarball%.tar}.lock"
    flock "$lock"
    if [[ ! -f $tarball || $(cat "$tarball.key" 2>/dev/null) != "$key" ||
          -z $(find "$tarball" -mtime -7) ]]; then
        echo "debian-tarball: mmdebstrap $release ${kind:+($kind release) }from $debian_mirror" >&2
        # Written aside and renamed, so that a run stopped halfway, or another one reading the
        # old tarball at the time, never sees a broken one. The build user reads it.
        rm -f "$tarball.key"
        mapfile -t sources < <(debian_sources "$release" "$kind")
        # mmdebstrap writes a tarball for a name that ends in .tar.
        partial=${tarball%.tar}.partial-$$.tar
        # passwd: autopkgtest's unshare server adds its test user with useradd, which
        # Debian 13's essential packages no longer bring.
        if mmdebstrap --quiet --variant=buildd --include=passwd --mode=root "$release" "$partial" \
                "${sources[@]}" >&2 && chmod 644 "$partial" && mv "$partial" "$tarball"; then
            echo "$key" >"$tarball.key"
        else
            rm -rf "$partial"
            status=1
        fi
    fi
    exec {lock}>&-
    ((status == 0)) && echo "$tarball"
}
