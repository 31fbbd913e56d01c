# What the benchmarks on a real X server share; sourced by bench/x_*.sh, not run.
#
# x_start_server starts Xvfb on a display number of its own (-displayfd, so that scripts run
# side by side do not collide) and sets DISPLAY; on exit the viewer still running ($app), the
# server and the scratch folder ($scratch) go, and whatever a script put in x_on_exit.
# The viewer's window ($main) is 1270 x 700 pixels at the top left of a 1280 x 800 screen.

scratch=$(mktemp -d)
app=
main=
xvfb=
x_on_exit=()

x_cleanup() {
    local command
    for command in "${x_on_exit[@]}"; do eval "$command" || true; done
    [ -n "$app" ] && kill "$app" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$scratch"
    true
}
trap x_cleanup EXIT

x_start_server() {
    local displayfile="$scratch/display"
    : >"$displayfile"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
    [ -s "$displayfile" ] || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$(head -n 1 "$displayfile")"
    unset QT_QPA_PLATFORM
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# The id of a visible window whose name matches $1. xdotool ends on an X error when a window
# goes while it looks (a popup closing, the last viewer's windows): it is asked again then.
find_window() {
    local id
    for _ in 1 2 3; do
        id=$(timeout 30 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    echo "no window matching '$1'" >&2
    return 1
}

x_main_title='^Morvaly \| Preislisten Viewer by Tandrel 2003$'

# Starts the viewer ($1, then its arguments) and waits for its window: $app, $main.
x_start_viewer() {
    "$@" &
    app=$!
    main=$(find_window "$x_main_title")
    xdotool windowsize --sync "$main" 1270 700
    # Wholly on the screen: a window's pixels off it can be neither seen nor read back.
    xdotool windowmove --sync "$main" 0 0
    xdotool windowfocus --sync "$main"
}

# Types $2 into the file dialog whose title matches $1, without the Return that chooses it.
# The pauses let the dialog read its folder and complete the name before the key comes.
x_type_into_dialog() {
    local dialog
    dialog=$(find_window "$1")
    [ -n "$dialog" ] || { echo "no dialog matching '$1'" >&2; exit 1; }
    xdotool windowfocus --sync "$dialog"
    sleep 0.5
    xdotool type --delay 5 "$2"
    sleep 0.3
}

# The title of the message box that closes a load: the program's name.
x_message_title() { echo "^$(basename "$1")\$"; }

# Closes the message box of viewer $1 and gives the main window the keyboard again.
x_close_message() {
    local message
    message=$(find_window "$(x_message_title "$1")")
    xdotool windowfocus --sync "$message" key Return
    sleep 1
    xdotool windowfocus --sync "$main"
}

x_load_dialog='Morvaly Preislist auswählen!'

# Loads list $2 into viewer $1 through F1's dialog, untimed. On a machine under a heavy load a
# Return now and then does not choose the file (the dialog is still busy with the name typed):
# it is pressed again while the dialog is still there.
x_load_list() {
    local dialog
    xdotool windowfocus --sync "$main" key F1
    x_type_into_dialog "^$x_load_dialog\$" "$2"
    for _ in 1 2 3; do
        xdotool key Return
        sleep 2
        dialog=$(xdotool search --onlyvisible --name "^$x_load_dialog\$" | head -n 1) || true
        [ -z "$dialog" ] && break
        xdotool windowfocus --sync "$dialog"
    done
    x_close_message "$1"
}

# After a timed Return in the dialog named $1 (exactly): true if the dialog went within 10 s.
# When it did not, the Return went astray on a busy machine and the run has to be made again:
# the viewer is ended.
x_dialog_went() {
    "$x_watch" gone "$1" 10 >/dev/null && return 0
    kill "$app" 2>/dev/null
    wait "$app" 2>/dev/null || true
    app=
    return 1
}

# Ends the viewer with F12 and waits for it.
x_quit_viewer() {
    xdotool windowfocus --sync "$main" key F12
    timeout 20 tail --pid="$app" -f /dev/null || kill "$app"
    app=
}

# Compiles bench/x_watch.c (next to this file) into the scratch folder: $x_watch. Through
# shared memory where libxext-dev is installed, else with Xlib alone.
x_build_watch() {
    command -v cc >/dev/null || { echo "x_watch needs a C compiler (cc) and Xlib's headers (libx11-dev)" >&2; exit 1; }
    x_watch="$scratch/x_watch"
    local source
    source="$(dirname "${BASH_SOURCE[0]}")/x_watch.c"
    cc -O2 -DX_WATCH_SHM -o "$x_watch" "$source" -lXext -lX11 2>/dev/null || {
        echo "x_watch without shared memory (no libxext-dev): its polls cost the window more" >&2
        cc -O2 -o "$x_watch" "$source" -lX11 || { echo "cannot build x_watch: it needs Xlib's headers (libx11-dev)" >&2; exit 1; }
    }
}

# Figures by name: x_add NAME VALUE, then x_min_median_max NAME prints "min / median / max".
declare -A figures
x_add() { figures[$1]+="$2 "; }
x_min_median_max() {
    local sorted count
    sorted=$(tr ' ' '\n' <<<"${figures[$1]}" | grep . | sort -g)
    count=$(wc -l <<<"$sorted")
    echo "$(head -n 1 <<<"$sorted") / $(sed -n "$(((count + 1) / 2))p" <<<"$sorted") / $(tail -n 1 <<<"$sorted")"
}
