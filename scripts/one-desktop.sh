# Steps that start a desktop (a virtual X display with its window manager, buses, Orca),
# sourced by the scripts that run them. When scripts/test.sh --all runs its steps side by
# side, two such desktops never run at once: ORVANE_DESKTOP_LOCK names a lock file they take
# turns on, and the steps that start none run at a lower priority than those that do.
#
#     one_desktop COMMAND...    COMMAND (a function too) holding the lock, at priority 0
#
# Without ORVANE_DESKTOP_LOCK, COMMAND just runs.

one_desktop() {
    if [[ -z ${ORVANE_DESKTOP_LOCK:-} ]]; then
        "$@"
        return
    fi
    local lock status=0 start=$SECONDS
    exec {lock}>>"$ORVANE_DESKTOP_LOCK"
    flock "$lock"
    ((SECONDS - start < 5)) || echo "(waited $((SECONDS - start)) s for the desktop)"
    # The lock's file stays out of what COMMAND starts, so that nothing it leaves running can
    # hold the lock; the unlock releases it whatever still shares it.
    (
        ((EUID != 0)) || renice -n 0 -p "$BASHPID" >/dev/null
        "$@"
    ) {lock}>&- || status=$?
    flock -u "$lock"
    exec {lock}>&-
    return "$status"
}
