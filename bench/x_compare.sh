#!/usr/bin/env bash
# How long a person waits on a real X server for the comparison with an older list: the newer
# list is loaded through F1's dialog (untimed), "Mit älterer Preisliste vergleichen..." is
# chosen in the Datei menu (Alt+D, V), the older list's name typed into its dialog, and the
# time taken from the Return in that dialog until the grid marked with the comparison is on
# the screen. Each run is a viewer of its own: the comparison a person makes after a start.
#
# The program shows no window at that end, so the window is watched from outside: x_watch
# (bench/x_watch.c, built by this script) fetches the lowest 64 pixel rows of the window every
# millisecond (the comparison bar with its summary, the status bar and the grid's last row)
# and stops when they are exactly as they were at the end of an untimed comparison made first.
# While the older list is read the bar shows its progress, the check box "Nur Änderungen
# zeigen" is greyed out and the grid has no "Vorher" and "Änderung"; the summary, the enabled
# check box and the added columns come in one repaint once the comparison is taken, so only
# that repaint matches, never the dialog closing or the progress. The time the dialog's window
# took to go is printed apart, to show the difference. The reference strip is taken when the
# window has not changed for 3 s; what it looked like is kept in /tmp/x-compare-reference.png,
# the window when the first timed run matched in /tmp/x-compare-window.png.
#
#   bench/x_compare.sh VIEWER LOAD_BENCHMARK [LINES] [RUNS]
#       VIEWER          the morvaly-viewer program
#       LOAD_BENCHMARK  bench/load_benchmark (it writes the two lists: --write-compared, those
#                       of compare_benchmark: one price in ten changed, one article in a
#                       hundred new and as many gone)
#       LINES           lines of each list, default 1000000; RUNS default 5
# Beside it, the time until the compared grid can be used: Ctrl+C is pressed again and again
# from the Return on, and the clipboard read back (xclip), until the copy of the current row
# carries "Vorher" in its caption line. The clipboard is the program's to answer, so this
# also waits for whatever the window does after the repaint.
#
# Needs Xvfb, xdotool, xclip, ImageMagick's import and a C compiler with Xlib's headers (libx11-dev),
# all of which scripts/packages.sh installs for the tests; with libxext-dev as well x_watch
# fetches through shared memory, which costs the polled window far less.
set -euo pipefail
viewer=$1
writer=$2
lines=${3:-1000000}
runs=${4:-5}
source "$(dirname "$0")/x_common.sh"
newer="$scratch/neu.txt"
older="$scratch/alt.txt"
"$writer" --write-compared "$lines" "$newer" "$older" >/dev/null ||
    { echo "$writer cannot write the compared lists (--write-compared)" >&2; exit 1; }
x_build_watch
x_start_server

band_rows=64
older_dialog='Ältere Preisliste wählen'
reference="$scratch/compared.raw"

# A viewer with the newer list, the older list's name typed into the comparison's dialog.
ready_to_compare() {
    x_start_viewer "$viewer"
    x_load_list "$viewer" "$newer"
    xdotool windowfocus --sync "$main" key alt+d
    sleep 0.3
    xdotool key v
    x_type_into_dialog "^$older_dialog\$" "$older"
}

# The untimed comparison whose end is the reference; it also brings both lists into the cache.
for attempt in 1 2 3; do
    ready_to_compare
    "$x_watch" settled "$main" "$band_rows" 500 60 "$scratch/before.raw" >/dev/null
    xdotool key Return
    x_dialog_went "$older_dialog" && break
    [ "$attempt" -eq 3 ] && { echo "the dialog did not take the Return three times" >&2; exit 1; }
done
"$x_watch" settled "$main" "$band_rows" 3000 300 "$reference" >/dev/null ||
    { echo "the window did not settle within 300 s of comparing" >&2; exit 1; }
cmp -s "$scratch/before.raw" "$reference" && { echo "the comparison changed nothing at the window's bottom" >&2; exit 1; }
import -window "$main" /tmp/x-compare-reference.png 2>/dev/null || true
x_quit_viewer

# Prints the time at which a copy first carried the comparison's columns.
copy_watch() {
    local deadline=$(($(now_ms) + 300000))
    while [ "$(now_ms)" -lt "$deadline" ]; do
        # With no window manager on the server, nothing gives the main window the keyboard
        # back when the dialog goes, as a desktop would: without it the window's shortcuts
        # do not answer, and Ctrl+C copies the current cell alone.
        xdotool windowfocus "$main" key --clearmodifiers ctrl+c 2>/dev/null || true
        if timeout 10 xclip -o -selection clipboard 2>/dev/null | head -n 1 | grep -q 'Vorher'; then
            now_ms
            return 0
        fi
    done
    return 1
}

for run in $(seq "$runs"); do
    for attempt in 1 2 3; do
        ready_to_compare
        "$x_watch" same "$main" "$band_rows" "$reference" 300 >"$scratch/shown" &
        shown_watch=$!
        "$x_watch" gone "$older_dialog" 60 >"$scratch/gone" &
        gone_watch=$!
        echo -n "vor dem Vergleich" | xclip -selection clipboard
        sleep 0.2
        start=$(now_ms)
        xdotool key Return
        copy_watch >"$scratch/copied" &
        copied_watch=$!
        x_dialog_went "$older_dialog" && break
        kill "$shown_watch" "$gone_watch" "$copied_watch" 2>/dev/null
        wait "$shown_watch" "$gone_watch" "$copied_watch" 2>/dev/null || true
        echo "run $run: the Return did not choose the file, once more" >&2
        [ "$attempt" -eq 3 ] && { echo "run $run: the dialog did not take the Return three times" >&2; exit 1; }
    done
    if ! wait "$shown_watch"; then
        import -window root /tmp/x-compare-timeout.png 2>/dev/null || true
        echo "run $run: the compared grid did not show within 300 s (the screen: /tmp/x-compare-timeout.png)" >&2
        exit 1
    fi
    [ "$run" -eq 1 ] && { import -window "$main" /tmp/x-compare-window.png 2>/dev/null || true; }
    wait "$gone_watch"
    wait "$copied_watch" || { echo "run $run: no copy carried the comparison within 300 s" >&2; exit 1; }
    x_add "dialog gone" "$(($(cat "$scratch/gone") - start))"
    x_add "compared grid on the screen" "$(($(cat "$scratch/shown") - start))"
    x_add "a copy carries the comparison" "$(($(cat "$scratch/copied") - start))"
    echo "run $run: $(($(cat "$scratch/shown") - start)) ms on the screen," \
        "$(($(cat "$scratch/copied") - start)) ms copied" >&2
    x_quit_viewer
done

echo "$lines lines compared with $lines older ones, $runs runs; milliseconds from the Return in the dialog, min / median / max"
for name in "dialog gone" "compared grid on the screen" "a copy carries the comparison"; do
    printf '  %-40s %s\n' "$name" "$(x_min_median_max "$name")"
done
