#!/usr/bin/env bash
# How long the viewer keeps a person waiting on a real X server: the list is loaded through the
# file dialog, then each command is given as a person gives it (a click on a caption, Ctrl+A and
# Ctrl+C), F11 is pressed right after it, and the time from the command until the About box is
# on screen is taken. On an idle window that is the About box's own 50-60 ms; whatever comes on
# top is the time the window did not answer; a click on a cell, which only moves the current
# row, shows what the click itself costs. The copied text is then pasted into another program
# (xclip), once while the viewer sorts and once when it is idle.
#
#   bench/x_latency.sh VIEWER LOAD_BENCHMARK [LINES] [RUNS]
#       VIEWER          the morvaly-viewer program
#       LOAD_BENCHMARK  bench/load_benchmark (it writes the generated list)
#       LINES           default 1000000; RUNS default 3
# Needs Xvfb, xdotool and xclip (scripts/packages.sh installs them for the tests); the setup it
# shares with the other x_*.sh scripts is in x_common.sh.
set -euo pipefail
viewer=$1
writer=$2
lines=${3:-1000000}
runs=${4:-3}
source "$(dirname "$0")/x_common.sh"
list="$scratch/liste.txt"
"$writer" --write "$lines" "$list" >/dev/null
x_start_server

# Milliseconds from $1 until a visible window named "Info" exists.
until_about_box() {
    local start=$1
    until xdotool search --onlyvisible --name '^Info$' >/dev/null 2>&1; do sleep 0.005; done
    echo $(($(now_ms) - start))
}
close_about_box() {
    local about
    about=$(find_window '^Info$')
    xdotool windowfocus --sync "$about" key Return
    while xdotool search --onlyvisible --name '^Info$' >/dev/null 2>&1; do sleep 0.02; done
    xdotool windowfocus --sync "$main"
}

for run in $(seq "$runs"); do
    x_start_viewer "$viewer"
    x_load_list "$viewer" "$list"

    # The caption row lies below the menu bar: its first caption, "Bezeichnung", at x 60.
    caption_y=${CAPTION_Y:-40}

    start=$(now_ms); xdotool key F11
    x_add "F11 on the idle window" "$(until_about_box "$start")"
    close_about_box
    # The same for a click that only moves the current row: what the click itself costs.
    start=$(now_ms); xdotool mousemove --window "$main" 300 200 click 1 key F11
    x_add "click on a cell, then F11" "$(until_about_box "$start")"
    close_about_box

    start=$(now_ms); xdotool mousemove --window "$main" 60 "$caption_y" click 1 key F11
    x_add "first click on Bezeichnung, then F11" "$(until_about_box "$start")"
    close_about_box
    sleep 2
    start=$(now_ms); xdotool mousemove --window "$main" 60 "$caption_y" click 1 key F11
    x_add "second click (descending), then F11" "$(until_about_box "$start")"
    close_about_box
    sleep 1
    start=$(now_ms); xdotool mousemove --window "$main" 60 "$caption_y" click 1 key F11
    x_add "third click (file order), then F11" "$(until_about_box "$start")"
    close_about_box
    sleep 1

    xdotool mousemove --window "$main" 300 200 click 1
    start=$(now_ms); xdotool key ctrl+a ctrl+c F11
    x_add "Ctrl+A, Ctrl+C, then F11" "$(until_about_box "$start")"
    close_about_box
    sleep 2
    start=$(now_ms)
    bytes=$(timeout 60 xclip -o -selection clipboard | wc -c)
    x_add "paste into xclip, idle viewer" "$(($(now_ms) - start))"
    # A paste while the viewer sorts another column.
    xdotool mousemove --window "$main" 260 "$caption_y" click 1
    start=$(now_ms)
    busy_bytes=$(timeout 60 xclip -o -selection clipboard | wc -c)
    x_add "paste into xclip, viewer sorting" "$(($(now_ms) - start))"
    [ "$busy_bytes" -eq "$bytes" ] || echo "run $run: the paste during the sort gave $busy_bytes bytes, not $bytes" >&2
    echo "run $run: pasted $bytes bytes" >&2

    [ "$run" -eq 1 ] && { import -window "$main" /tmp/x-latency-window.png 2>/dev/null || true; }
    x_quit_viewer
done

echo "$lines lines, $runs runs; milliseconds from the command until the About box shows, min / median / max"
for name in "F11 on the idle window" "click on a cell, then F11" "first click on Bezeichnung, then F11" "second click (descending), then F11" \
    "third click (file order), then F11" "Ctrl+A, Ctrl+C, then F11" "paste into xclip, idle viewer" \
    "paste into xclip, viewer sorting"; do
    printf '  %-40s %s\n' "$name" "$(x_min_median_max "$name")"
done
