# Throwaway, minimal Debian systems for the scripts that build or try Orvane away from the
# host where Debian's own tools do not reach: a system that a script works in step by step
# (the cross builds with their emulators, Debian 13's whole suite on its desktop with its
# screen reader). Sourced as a script's first command, before it changes directory:
#
#     source "$(dirname "$0")/fresh-debian.sh"
#
# it starts the script again in a private mount namespace (unshare -m), so that the systems'
# mounts never show outside it and go away with it however it ends. Then
#
#     fresh_debian_make DIR SUITE [point]
#                                      a SUITE system (bookworm, trixie) in the new folder DIR;
#                                      with point, of its point release alone
#     fresh_debian_mount DIR           /proc, /sys and /dev of the host, nothing else, in DIR
#     fresh_debian_run DIR COMMAND     COMMAND run by bash inside, as root, in a clean environment
#     fresh_debian_remove DIR          stops what still runs inside, unmounts, and removes DIR
#
# A system is unpacked from the release's cached tarball (scripts/debian-tarball.sh: its
# mirrors, its apt proxy). fresh_debian_remove refuses, and leaves the tree in place, if
# anything is still mounted below it after the unmount (findmnt): it never removes files
# through a mount. Needs root, mmdebstrap and the Debian archive.

if [[ -z ${ORVANE_PRIVATE_MOUNTS:-} ]]; then
    ORVANE_PRIVATE_MOUNTS=1 exec unshare --mount --propagation private -- \
        "$BASH" "$(realpath "$0")" "$@"
fi

source "$(dirname "${BASH_SOURCE[0]}")/debian-tarball.sh"
fresh_debian_mounts=(proc sys dev)

fresh_debian_mount() {
    local root=$1 dir
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    for dir in "${fresh_debian_mounts[@]}"; do
        mkdir -p "$root/$dir"
        mountpoint -q "$root/$dir" || mount --rbind "/$dir" "$root/$dir"
    done
}

# The mounts at or below DIR, one a line.
fresh_debian_mounts_below() {
    findmnt -rn -o TARGET | awk -v root="$1" '$0 == root || index($0, root "/") == 1'
}

# Unmounts what is mounted below DIR, the deepest first, and fails if anything stays (a
# mount kept busy, e.g. by a socket that still listens in it).
fresh_debian_unmount() {
    local root=$1 target
    while read -r target; do
        umount "$target" 2>/dev/null || true
    done < <(fresh_debian_mounts_below "$root" | sort -r)
    [[ -z $(fresh_debian_mounts_below "$root") ]]
}

# Kills what runs with ROOT as its root folder.
fresh_debian_stop_inside() {
    local root proc pids=()
    root=$(realpath "$1")
    for proc in /proc/[0-9]*; do
        case $(readlink "$proc/root" 2>/dev/null) in
            "$root" | "$root"/*) pids+=("${proc#/proc/}") ;;
        esac
    done
    if ((${#pids[@]})); then
        kill -KILL "${pids[@]}" 2>/dev/null || true
        sleep 1
    fi
}

fresh_debian_remove() {
    local root=$1
    [[ -n $root && -d $root ]] || return 0
    root=$(realpath "$root")
    fresh_debian_stop_inside "$root"
    if ! fresh_debian_unmount "$root"; then
        echo "fresh-debian: REFUSED to remove $root: still mounted below it (left in place):" >&2
        fresh_debian_mounts_below "$root" >&2
        return 1
    fi
    rm -rf --one-file-system "$root"
}

# Stops what still runs inside ROOT and unmounts it, leaving the files; prints how to remove
# them.
fresh_debian_keep() {
    local root=$1
    [[ -d $root ]] || return 0
    fresh_debian_stop_inside "$root"
    if ! fresh_debian_unmount "$root"; then
        echo "fresh-debian: still mounted below $root (unmount these before removing it):" >&2
        fresh_debian_mounts_below "$root" >&2
        return 1
    fi
    echo "fresh-debian: the system is kept in $root, unmounted; remove it with"
    echo "    sudo rm -rf --one-file-system $(printf %q "$root")"
}

fresh_debian_run() {
    local root=$1
    shift
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        DEBCONF_NOWARNINGS=yes \
        ${http_proxy:+http_proxy="$http_proxy"} /bin/bash -euo pipefail -c "$*"
}

fresh_debian_make() {
    local root=$1 suite=$2 tarball
    tarball=$(debian_tarball "$suite" "${3:-}") || return
    mkdir -m 755 "$root"
    echo "fresh-debian: $suite from $tarball"
    tar -xpf "$tarball" -C "$root" || return
    apt-config dump | grep -i '::proxy' >"$root/etc/apt/apt.conf.d/01orvane-proxy" || true
    # A system thrown away after the run needs no fsync after each file dpkg unpacks, which
    # otherwise takes most of the time of installing the packages.
    echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/orvane-unsafe-io"
    fresh_debian_mount "$root"
    fresh_debian_run "$root" 'apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get dist-upgrade -y -qq >/dev/null'
}

# A clone of the checkout's current commit at /root/orvane in ROOT: what is not committed
# stays out.
fresh_debian_checkout() {
    local root=$1 source=$1/root/orvane
    git clone --quiet --no-checkout "$PWD" "$source"
    git -C "$source" fetch --quiet "$PWD" HEAD
    git -C "$source" checkout --quiet --detach FETCH_HEAD
}

# The options of a script that works in a throwaway system, before its own arguments:
#   --prepare DIR   only make the system, in the new folder DIR, and keep it, unmounted
#   --system DIR    work in the system a --prepare made in DIR, and remove it at the end
#   --keep DIR      make the system in the new folder DIR, work in it, and keep it at the
#                   end, however the work ended: unmounted, to be looked into, with how to
#                   remove it printed
#   (neither)       make a system, work in it, and remove it at the end
# fresh_debian_system PREPARE "$@" calls the function PREPARE with the folder to make the
# system (or systems) in; it leaves the folder in $fresh_system, and the script's own
# arguments in $fresh_args (and $fresh_kept set after --keep), or exits after a --prepare.
# The script mounts (fresh_debian_mount) what it uses.
fresh_debian_system() {
    local prepare=$1
    shift
    case ${1:-} in
    --prepare)
        fresh_system=$2
        trap 'fresh_debian_remove "$fresh_system"' EXIT
        "$prepare" "$fresh_system"
        fresh_debian_unmount "$fresh_system"
        trap - EXIT
        exit 0
        ;;
    --system)
        fresh_system=$2
        shift 2
        trap 'fresh_debian_remove "$fresh_system"' EXIT
        ;;
    --keep)
        fresh_system=$(realpath -m "$2")
        shift 2
        [[ ! -e $fresh_system ]] || { echo "FAIL: $fresh_system is there already" >&2; exit 1; }
        fresh_kept=1
        trap 'fresh_debian_keep "$fresh_system"' EXIT
        "$prepare" "$fresh_system"
        ;;
    *)
        fresh_system=$(mktemp -d -u /var/tmp/orvane-system-XXXXXX)
        trap 'fresh_debian_remove "$fresh_system"' EXIT
        "$prepare" "$fresh_system"
        ;;
    esac
    fresh_args=("$@")
}
