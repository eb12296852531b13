# Shared by the benchmarks that run the helper as a user does: the builds named on the command
# line, and the environment of one run. Sourced.

# Fills labels (in order) and program[label] from [LABEL=]REELGRAB arguments; an unnamed build is
# called after the folder above its build tree. Exits with usage on a bad argument.
take_builds() {
    [ $# -gt 0 ] || { echo "$usage" >&2; exit 2; }
    labels=()
    declare -gA program
    local arg label path
    for arg in "$@"; do
        label="${arg%%=*}"
        path="${arg#*=}"
        { [ -f "$path" ] && [ -x "$path" ]; } || { echo "$path is no program; $usage" >&2; exit 2; }
        [ "$label" != "$arg" ] || label="$(basename "$(dirname "$(dirname "$(dirname "$(realpath "$path")")")")")"
        [ -z "${program[$label]:-}" ] || { echo "$label is named twice: give each build a LABEL=" >&2; exit 2; }
        labels+=("$label")
        program[$label]="$(realpath "$path")"
    done
}

# Sets vars to the environment of a helper run with home as its clean HOME (and XDG folders).
helper_vars() { # home
    vars=(PATH="$PATH" HOME="$1" XDG_CONFIG_HOME="$1/.config" XDG_DATA_HOME="$1/.local/share"
        XDG_CACHE_HOME="$1/.cache" XDG_STATE_HOME="$1/.local/state" XDG_RUNTIME_DIR="$1/run"
        LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS="unix:path=$1/run/no-bus")
    # The page-loading road's renderer cannot start its sandbox as root.
    [ "$(id -u)" -ne 0 ] || vars+=(QTWEBENGINE_DISABLE_SANDBOX=1)
}
