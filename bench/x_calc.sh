#!/usr/bin/env bash
# The viewer beside LibreOffice Calc, both taking in the same generated list, run by run in
# turn so that a busy neighbour weighs on both alike.
#
# Viewer: on a real X server, from the Return in F1's file dialog (the start-up is not counted)
# until the message box that closes the load is on the screen; x_watch (bench/x_watch.c, built
# by this script) looks for that window every millisecond until it is mapped, as `xdotool search
# --onlyvisible` would find it. Each run is a viewer of its own; the first run's message box is
# kept in /tmp/x-calc-message.png.
#
# Calc: `soffice --headless --convert-to csv` of the same file, with the text import set as a
# person sets it for this list in Calc's import dialog: comma separated, text in double quotes,
# Windows-1252, from the first line; from the command's start until soffice has ended. A
# headless conversion is the nearest to opening the file that can be timed from outside: it
# reads, parses and builds the sheet as opening does, but draws nothing, and it adds soffice's
# start and end and writing the sheet out again (as CSV, the cheapest to write). The start and
# end alone are timed with a list of 10 lines and printed apart. Calc's import is only roughly
# the viewer's: it knows no `\,` escape, so an escaped comma splits a text or price into two
# cells, and it takes 1,048,576 rows at most. It runs with a profile folder of its own
# (-env:UserInstallation), made by one untimed conversion first, which also brings the list
# into the cache for both.
#
#   bench/x_calc.sh VIEWER LOAD_BENCHMARK [LINES] [RUNS]
#       VIEWER          the morvaly-viewer program
#       LOAD_BENCHMARK  bench/load_benchmark (it writes the generated list)
#       LINES           default 1000000; RUNS default 3
# Needs LibreOffice Calc, which the tests do not: apt-get install libreoffice-calc-nogui (or
# libreoffice-calc); and Xvfb, xdotool and a C compiler with Xlib's headers (libx11-dev), which
# scripts/packages.sh installs for the tests.
set -euo pipefail
viewer=$1
writer=$2
lines=${3:-1000000}
runs=${4:-3}
command -v soffice >/dev/null ||
    { echo "x_calc.sh needs LibreOffice Calc (soffice): apt-get install libreoffice-calc-nogui" >&2; exit 1; }
source "$(dirname "$0")/x_common.sh"
list="$scratch/liste.txt"
short="$scratch/kurz.txt"
"$writer" --write "$lines" "$list" >/dev/null
"$writer" --write 10 "$short" >/dev/null
x_build_watch
x_start_server

# Windows-1252 is LibreOffice's text encoding 1; the CSV written back is UTF-8 (76).
import_options='44,34,1,1'
export_options='44,34,76,1'
profile="$scratch/calc-profile"
calc_out="$scratch/calc"
# Milliseconds for Calc to convert $1, or nothing if it failed.
calc_ms() {
    local start
    rm -rf "$calc_out"
    start=$(now_ms)
    env -u DISPLAY soffice "-env:UserInstallation=file://$profile" --headless --norestore \
        --infilter="Text - txt - csv (StarCalc):$import_options" \
        --convert-to "csv:Text - txt - csv (StarCalc):$export_options" --outdir "$calc_out" "$1" >/dev/null 2>&1 || return 0
    local end
    end=$(now_ms)
    [ -s "$calc_out/$(basename "${1%.*}").csv" ] && echo $((end - start))
}

[ -n "$(calc_ms "$list")" ] || { echo "soffice did not convert $list" >&2; exit 1; }
echo "Calc's sheet has $(wc -l <"$calc_out/liste.csv") rows of the list's $lines lines" >&2

message_title=$(basename "$viewer")
for run in $(seq "$runs"); do
    for attempt in 1 2 3; do
        x_start_viewer "$viewer"
        xdotool windowfocus --sync "$main" key F1
        x_type_into_dialog "^$x_load_dialog\$" "$list"
        "$x_watch" window "$message_title" 300 >"$scratch/shown" &
        watch=$!
        sleep 0.2
        start=$(now_ms)
        xdotool key Return
        x_dialog_went "$x_load_dialog" && break
        kill "$watch" 2>/dev/null
        wait "$watch" 2>/dev/null || true
        echo "run $run: the Return did not choose the file, once more" >&2
        [ "$attempt" -eq 3 ] && { echo "run $run: the dialog did not take the Return three times" >&2; exit 1; }
    done
    wait "$watch" || { echo "run $run: no message box within 300 s of the Return" >&2; exit 1; }
    viewer_ms=$(($(cat "$scratch/shown") - start))
    # The box itself: on Xvfb a grab of the whole screen shows the dialogs black.
    [ "$run" -eq 1 ] && { import -window "$(find_window "$(x_message_title "$viewer")")" /tmp/x-calc-message.png 2>/dev/null || true; }
    x_close_message "$viewer"
    x_quit_viewer

    calc=$(calc_ms "$list")
    [ -n "$calc" ] || { echo "run $run: soffice did not convert the list" >&2; exit 1; }
    floor=$(calc_ms "$short")
    x_add viewer "$viewer_ms"
    x_add calc "$calc"
    x_add floor "$floor"
    x_add ratio "$(awk -v c="$calc" -v v="$viewer_ms" 'BEGIN { printf "%.2f", c / v }')"
    echo "run $run: viewer $viewer_ms ms, Calc $calc ms (10 lines: $floor ms)" >&2
done

echo "$lines lines, $runs runs; min / median / max"
printf '  %-58s %s\n' "viewer, Return in F1's dialog to its message, ms" "$(x_min_median_max viewer)"
printf '  %-58s %s\n' "Calc, soffice --convert-to csv, ms" "$(x_min_median_max calc)"
printf '  %-58s %s\n' "Calc/viewer, run by run" "$(x_min_median_max ratio)"
printf '  %-58s %s\n' "Calc's start and end alone (a list of 10 lines), ms" "$(x_min_median_max floor)"
