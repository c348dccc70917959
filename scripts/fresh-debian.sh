# A throwaway, minimal Debian system (debootstrap's minbase, from the Debian archive) for the
# scripts that try Orvane on a fresh machine. Sourced as a script's first command, before it
# changes directory:
#
#     source "$(dirname "$0")/fresh-debian.sh"
#
# it starts the script again in a private mount namespace (unshare -m), so that the mounts of
# the fresh system go away with the script however it ends, and never show outside it. Then
#
#     fresh_debian SUITE [SETUP]
#
# makes a SUITE system (bookworm, trixie) in a new directory, $fresh_root, with this machine's
# /proc, /sys, /dev and X socket directory and its name server, and runs the script SETUP
# inside as root (e.g. scripts/deps.sh to install packages). The system is kept, after SETUP,
# as a tarball in /var/cache/orvane, named after the suite and a hash of SETUP's text and of
# this file, and unpacked from there next time; one older than a week is made anew, since
# the archive moves on. Where /var/cache cannot be written the system is made every time.
# fresh_debian_cleanup unmounts and removes it; it runs at exit unless the script sets its
# own EXIT trap, which then calls it.
# Needs root, debootstrap (scripts/deps.sh) and the Debian archive.

if [[ -z ${ORVANE_PRIVATE_MOUNTS:-} ]]; then
    ORVANE_PRIVATE_MOUNTS=1 exec unshare --mount --propagation private -- \
        "$BASH" "$(realpath "$0")" "$@"
fi

fresh_debian_mirror=http://deb.debian.org/debian
fresh_debian_cache=/var/cache/orvane
fresh_debian_self=$(realpath "${BASH_SOURCE[0]}")
fresh_root=

fresh_debian_mounts=(proc sys dev tmp/.X11-unix)

fresh_debian_unmount() {
    for dir in "${fresh_debian_mounts[@]}"; do
        ! mountpoint -q "$fresh_root/$dir" || umount --recursive "$fresh_root/$dir"
    done
}

fresh_debian_cleanup() {
    [[ -n $fresh_root && -d $fresh_root ]] || return 0
    fresh_debian_unmount || true
    rm -rf --one-file-system "$fresh_root"
}
trap fresh_debian_cleanup EXIT

fresh_debian_mount() {
    cp /etc/resolv.conf "$fresh_root/etc/resolv.conf"
    for dir in "${fresh_debian_mounts[@]}"; do
        mkdir -p "$fresh_root/$dir" "/$dir"
        mount --rbind "/$dir" "$fresh_root/$dir"
    done
}

fresh_debian() {
    local suite=$1 setup=${2:-}
    command -v debootstrap >/dev/null ||
        { echo "FAIL: debootstrap is missing (scripts/deps.sh)" >&2; return 1; }
    fresh_root=$(mktemp -d "/var/tmp/orvane-$suite-XXXXXX")
    chmod 755 "$fresh_root"

    local key tarball
    key=$( { echo "$suite $fresh_debian_mirror"; cat "$fresh_debian_self";
             [[ -z $setup ]] || cat "$setup"; } | sha256sum | cut -c1-16)
    tarball=$fresh_debian_cache/$suite-$key.tar
    if [[ -f $tarball ]] && [[ -n $(find "$tarball" -mtime -7) ]]; then
        echo "fresh-debian: $suite from $tarball"
        tar -xpf "$tarball" -C "$fresh_root"
        fresh_debian_mount
        return 0
    fi

    echo "fresh-debian: debootstrap $suite (minbase)"
    debootstrap --variant=minbase "$suite" "$fresh_root" "$fresh_debian_mirror" >/dev/null
    fresh_debian_mount
    # A system thrown away after the run needs no fsync after each file dpkg unpacks, which
    # otherwise takes most of the time of installing the packages.
    echo force-unsafe-io >"$fresh_root/etc/dpkg/dpkg.cfg.d/orvane-unsafe-io"
    if [[ -n $setup ]]; then
        cp "$setup" "$fresh_root/tmp/setup.sh"
        chroot "$fresh_root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
            LANG=C.UTF-8 /bin/bash /tmp/setup.sh
        rm "$fresh_root/tmp/setup.sh"
        chroot "$fresh_root" apt-get clean
    fi

    # Written aside and renamed, so that a run stopped halfway, or another one at the same
    # time, never leaves a broken tarball; stale ones go.
    if mkdir -p "$fresh_debian_cache" 2>/dev/null && [[ -w $fresh_debian_cache ]]; then
        find "$fresh_debian_cache" -name "$suite-*.tar" -mtime +7 -delete
        fresh_debian_unmount
        if tar -cpf "$tarball.$$" -C "$fresh_root" .; then
            mv "$tarball.$$" "$tarball"
        else
            rm -f "$tarball.$$"
        fi
        fresh_debian_mount
    fi
}
