# Debian's own build and test tools, run as Debian's build daemons and its CI run them:
# sbuild and autopkgtest in their unshare modes, as the unprivileged user "sbuild" (made by
# the sbuild package; scripts/deps.sh all gives it subordinate user and group ids), each
# build and each test in a system unpacked from the release's tarball
# (scripts/debian-tarball.sh) inside a user namespace of its own, which goes away with it.
# sbuild installs the Build-Depends alone, and builds without the network. Sourced:
#
#     source scripts/debian-build-tools.sh
#     debian_sbuild RELEASE OUTPUT DSC [SBUILD OPTION...]
#         builds the source package DSC (its tarball beside it) on RELEASE: the source
#         package again and the binary ones, always at /build/orvane, so that a second build
#         can reproduce the first. What it made, its .changes and its log
#         (orvane_<version>_<arch>.build) go into the new folder OUTPUT. Prints the summary
#         of the suite that ran inside the build.
#     debian_autopkgtest RELEASE OUTPUT FILE...
#         autopkgtest of the FILEs (the .dsc and the .deb files) in a RELEASE system; its
#         log and summary go into the new folder OUTPUT.
#
# Needs root (to hand the work to the build user), sbuild, autopkgtest, mmdebstrap and the
# Debian archive.
source "$(dirname "${BASH_SOURCE[0]}")/debian-tarball.sh"

debian_build_user=sbuild

# LOG COMMAND...: COMMAND as the build user, in a clean environment, in the current folder,
# its output written by that user to LOG: the tools open their standard error again
# (/dev/stderr), which they could not do with a file or a pipe of root's.
debian_as_build_user() {
    local home log=$1
    shift
    home=$(getent passwd "$debian_build_user" | cut -d: -f6)
    runuser -u "$debian_build_user" -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        HOME="$home" LANG=C.UTF-8 ${http_proxy:+http_proxy="$http_proxy"} \
        ${DEB_BUILD_OPTIONS:+DEB_BUILD_OPTIONS="$DEB_BUILD_OPTIONS"} \
        ${SBUILD_CONFIG:+SBUILD_CONFIG="$SBUILD_CONFIG"} \
        sh -c 'log=$1; shift; exec "$@" >"$log" 2>&1' sh "$log" "$@"
}

# A new folder the build user owns, with FILEs copied in, in $ORVANE_SCRATCH (or /var/tmp);
# prints its path.
debian_build_folder() {
    local folder
    folder=$(mktemp -d "${ORVANE_SCRATCH:-/var/tmp}/orvane-debian-XXXXXX")
    cp "$@" "$folder/"
    # The systems unpacked below it belong to the build user's subordinate ids, which pass
    # through it.
    chmod 711 "$folder"
    chown -R "$debian_build_user:" "$folder"
    echo "$folder"
}

# WORK OUTPUT LOG COMMAND...: COMMAND as the build user in the work folder WORK (its output
# in WORK/LOG), in a subshell that, however COMMAND ends, copies LOG and what the tool put
# into WORK/out into OUTPUT, and then removes WORK. Stopped (TERM, INT), it waits for the
# tool to end first; sbuild's own clean-up of its system may still be running then, so the
# removal is tried again.
debian_run_tool() {
    local work=$1 output=$2 log=$3
    shift 3
    (
        trap 'debian_collect "$work" "$output" "$log"; debian_remove_work "$work"' EXIT
        trap 'exit 143' TERM
        trap 'exit 130' INT
        cd "$work" && debian_as_build_user "$log" "$@"
    )
}
debian_collect() {
    cp "$1/$3" "$2/" 2>/dev/null || true
    # sbuild keeps its log under a name with the time too, to which the plain name links.
    find "$1/out" -mindepth 1 -maxdepth 1 ! -name '*T*Z.build' -exec cp -rL {} "$2/" \; \
        2>/dev/null || true
}
debian_remove_work() {
    local attempt
    for attempt in 1 2 3 4 5 6 7 8 9 10; do
        rm -rf --one-file-system "$1" 2>/dev/null && return
        sleep 1
    done
    rm -rf --one-file-system "$1"
}

debian_sbuild() {
    local release=$1 output dsc=$3 tarball work status=0 target
    output=$(realpath -m "$2")
    shift 3
    tarball=$(debian_tarball "$release") || return
    # The .changes names the distribution that debian/changelog targets, whichever release
    # it is built on.
    target=$(tar -xOf "${dsc%.dsc}".tar.* --wildcards '*/debian/changelog' |
        dpkg-parsechangelog -l - -S Distribution) || return
    rm -rf "$output"
    mkdir -p "$output"
    work=$(debian_build_folder "$dsc" "${dsc%.dsc}".tar.*) || return
    mkdir "$work/out"
    chown "$debian_build_user:" "$work/out"
    # The system is unpacked in the work folder too, so that a build stopped outright leaves
    # nothing elsewhere.
    echo "\$unshare_tmpdir_template = '$work/system.XXXXXX';" >"$work/sbuild.conf"
    SBUILD_CONFIG=$work/sbuild.conf debian_run_tool "$work" "$output" sbuild.out sbuild \
        --chroot-mode=unshare --chroot="$tarball" --dist="$target" --build-path=/build/orvane \
        --source --no-source-only-changes --no-run-lintian --no-run-piuparts \
        --no-run-autopkgtest --build-dir="$work/out" "$@" "$(basename "$dsc")" || status=$?
    if ((status != 0)); then
        tail -n 40 "$output/sbuild.out" "$output"/*.build >&2
        echo "FAIL: sbuild on $release (its log: $output/)" >&2
        return "$status"
    fi
    # The suite inside the build, as ctest summed it up.
    grep -hE '^([0-9]+% tests passed|Total Test time)' "$output"/*.build || true
}

debian_autopkgtest() {
    local release=$1 output tarball work status=0
    output=$(realpath -m "$2")
    shift 2
    tarball=$(debian_tarball "$release") || return
    rm -rf "$output"
    mkdir -p "$output"
    # A .dsc's tarball goes with it.
    work=$(debian_build_folder "$@" $(for file; do
        [[ $file != *.dsc ]] || echo "${file%.dsc}".tar.*
    done)) || return
    debian_run_tool "$work" "$output" autopkgtest.out autopkgtest \
        --apt-upgrade --output-dir "$work/out" "${@##*/}" \
        -- unshare --release "$release" --tarball "$tarball" --prefix "$work/system." ||
        status=$?
    echo "autopkgtest on $release:"
    cat "$output/summary" 2>/dev/null || tail -n 20 "$output/autopkgtest.out"
    return "$status"
}
