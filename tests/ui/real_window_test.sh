#!/usr/bin/env bash
# Drives the real program in a real X server, as a person would: F1, type a list's path into
# the file dialog, Enter, read the closing message, look at the About box, find an article
# with Ctrl+F and copy its row with Ctrl+C, quit with F12. Prints the list to a PDF file
# through the print dialog with Ctrl+P.
# Reads a price history over three older lists with Alt+D, L and looks at its chart's marks.
# Then closes the window during long loads, as a window manager does, at different moments,
# and once after the dialog's name completion was open.
# Usage: real_window_test.sh VIEWER FIXTURE ARTIFACT_DIR SEND_CLOSE_REQUEST
set -euo pipefail
viewer=$(realpath "$1")
fixture=$(realpath "$2")
artifacts=$3
send_close_request=$4
mkdir -p "$artifacts"
scratch=$(mktemp -d)

fail() { echo "FAIL: $*" >&2; exit 1; }
find_window() { timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n 1; }
# Waits until no window named like PATTERN is shown; false after 20 s.
window_gone() {
    local _
    for _ in $(seq 400); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.05
    done
    return 1
}
clipboard() { timeout 5 xclip -o -selection clipboard 2>/dev/null || true; }
# Runs COMMAND... (keys that copy) until the clipboard holds EXPECTED, at most 20 s, and prints
# what it held last: a copy made on another thread, or of a table not complete yet, is taken
# once it is there, not after a guessed while.
copy_until() {
    local expected=$1 copied= _
    shift
    for _ in $(seq 100); do
        "$@"
        copied=$(clipboard)
        [ "$copied" = "$expected" ] && break
        sleep 0.2
    done
    printf '%s' "$copied"
}
# Waits until FILE has been written and pdftotext reads it whole; prints its text.
printed_text() {
    local _
    for _ in $(seq 200); do
        [ -s "$1" ] && pdftotext -layout "$1" - 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# Xvfb picks a free display itself and names it once it is ready to take clients.
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
app=
trap '[ -n "$app" ] && kill "$app" 2>/dev/null; kill "$xvfb" 2>/dev/null; rm -rf "$displayfile" "$scratch"; true' EXIT
for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
[ -s "$displayfile" ] || fail "Xvfb did not start"
display=":$(head -n 1 "$displayfile")"
export DISPLAY=$display
unset QT_QPA_PLATFORM

# Types TEXT into the name field of the file dialog DIALOG, in place of what it holds, and waits
# until the field holds it: a dialog just shown may not yet take the keys, or may put the name
# it offers over what was typed. The field's text is looked at through the clipboard.
type_into_dialog() {
    local dialog=$1 text=$2 _ look
    xdotool windowfocus --sync "$dialog"
    for _ in $(seq 20); do
        xdotool key ctrl+a
        xdotool type --delay 10 "$text"
        xdotool key ctrl+a ctrl+c
        for look in $(seq 10); do
            [ "$(clipboard)" = "$text" ] && return 0
            sleep 0.1
        done
        xdotool windowfocus --sync "$dialog"
    done
    fail "the dialog's name field did not take: $text"
}

# Starts the viewer, presses F1 and chooses PATH in the file dialog with Enter. With a second
# word, PATH is typed in two goes so that the dialog's name completion list is open on Enter:
# the second word is where the first go ends.
start_and_choose() {
    local path=$1 typed_first=${2:-}
    if [ -n "${in_folder:-}" ]; then
        (cd "$in_folder" && HOME=$in_folder exec "$viewer") &
    else
        "$viewer" &
    fi
    app=$!
    main=$(find_window '^Morvaly \| Preislisten Viewer by Tandrel 2003$') || fail "the main window did not appear"
    xdotool windowfocus --sync "$main"
    xdotool key F1
    dialog=$(find_window '^Morvaly Preislist auswählen!$') || fail "F1 opened no file dialog"
    if [ -n "$typed_first" ]; then
        xdotool windowfocus --sync "$dialog"
        sleep 0.5
        xdotool type --delay 10 "$typed_first"
        sleep 0.8 # the completion list opens
        xdotool type --delay 10 "${path#"$typed_first"}"
        sleep 0.3
    else
        type_into_dialog "$dialog" "$path"
    fi
    xdotool key Return
    # On a busy machine the dialog, still busy with the typed name, now and then lets the
    # Return go by: it is pressed again while the dialog stays open. The caller goes on as soon
    # as the dialog is gone.
    local polls
    for polls in $(seq 60); do
        xdotool search --onlyvisible --name '^Morvaly Preislist auswählen!$' >/dev/null 2>&1 || break
        if [ $((polls % 20)) -eq 0 ]; then
            xdotool windowfocus --sync "$dialog" key Return 2>/dev/null || true
        fi
        sleep 0.05
    done
}

# F12 in the main window must end the program with exit code 0; WHEN says after what.
quit_with_f12() {
    local when=$1 status=0
    xdotool windowfocus --sync "$main"
    xdotool key F12
    timeout 10 tail --pid="$app" -f /dev/null || fail "F12 did not end the program $when"
    wait "$app" || status=$?
    app=
    [ "$status" -eq 0 ] || fail "exit code $status $when"
}

start_and_choose "$fixture"
title=$(basename "$viewer")
message=$(find_window "^${title}\$") || fail "no closing message appeared"
xdotool windowfocus --sync "$message"
# The message's text is selectable: a click into it, then select all and copy, again until the
# message has taken the keys.
eval "$(xdotool getwindowgeometry --shell "$message")"
for _ in $(seq 100); do
    xdotool mousemove --window "$message" $((WIDTH / 2)) 16 click 1 key ctrl+a ctrl+c
    text=$(clipboard)
    grep -qF "3 Daten wurden eingelesen!" <<<"$text" && break
    sleep 0.2
done
grep -qF "3 Daten wurden eingelesen!" <<<"$text" || fail "closing message was: $text"
xdotool key Escape
window_gone "^${title}\$" || fail "Escape left the closing message open"
import -window "$main" "$artifacts/main-window.png"

xdotool windowfocus --sync "$main"
xdotool key F11
about=$(find_window '^Info$') || fail "F11 opened no About box"
sleep 0.3 # painted, for the picture
import -window "$about" "$artifacts/about-box.png"
xdotool windowfocus --sync "$about"
xdotool key Return
window_gone '^Info$' || fail "Return left the About box open"

# Find "Dübel" without its accent, look at the marked match, close the bar with Escape and
# copy the found row: the captions' line, then the row, tab-separated.
xdotool windowfocus --sync "$main"
xdotool key ctrl+f
sleep 0.3 # the bar opens and takes the focus
xdotool type --delay 20 "dubel"
sleep 0.3 # painted, for the picture
import -window "$main" "$artifacts/find-bar.png"
xdotool key Escape
expected=$(printf 'Bezeichnung\tArtikelnr.\tBeschreibung\tHinweis\tPreis\tPreis brutto\nDübel 6mm\tA-102\tNylon\t\t\t1,99 € ')
copied=$(copy_until "$expected" xdotool key ctrl+c)
[ "$copied" = "$expected" ] || fail "Ctrl+F dubel, Escape, Ctrl+C copied: $copied"
echo "real window: found an article with Ctrl+F and copied its row with Ctrl+C"

# Every row, pasted into another program right after the copy: the text is made on another
# thread, and the paste gets all of it.
xdotool key ctrl+a ctrl+c
copied=$(clipboard)
expected=$(printf 'Bezeichnung\tArtikelnr.\tBeschreibung\tHinweis\tPreis\tPreis brutto\nSchraube M4\tA-100\tEdelstahl\tPackung 100\t4,95 € \t5,89 € \nMutter M4\tA-101\tverzinkt\t\t2,10 € \t2,50 € \nDübel 6mm\tA-102\tNylon\t\t\t1,99 € ')
[ "$copied" = "$expected" ] || fail "Ctrl+A, Ctrl+C, paste at once gave: $copied"
echo "real window: Ctrl+A, Ctrl+C and a paste at once gave every row"

quit_with_f12 "after the first list"
echo "real window: loaded, read the message, saw the About box, quit with exit code 0"

# Ctrl+P and Enter: with no printer set up, the print dialog offers a PDF file named after the
# list in the current folder (the home folder or below it).
printing="$scratch/drucken"
mkdir -p "$printing"
in_folder=$printing start_and_choose "$fixture"
message=$(find_window "^${title}\$") || fail "no closing message appeared before printing"
xdotool windowfocus --sync "$message"
xdotool key Return
window_gone "^${title}\$" || fail "Return left the closing message open before printing"
xdotool windowfocus --sync "$main"
xdotool key ctrl+p
print_dialog=$(find_window '^(Drucken|Print)$') || fail "Ctrl+P opened no print dialog"
sleep 0.5 # painted, for the picture
import -window "$print_dialog" "$artifacts/print-dialog.png"
xdotool windowfocus --sync "$print_dialog"
xdotool key Return
pdf="$printing/$(basename "${fixture%.*}").pdf"
printed=$(printed_text "$pdf") || fail "Ctrl+P, Enter wrote no $pdf: $(ls "$printing")"
for expected in "$(basename "$fixture")" "Schraube M4" "Mutter M4" "Dübel 6mm" "5,89 €" "Seite 1 von 1"; do
    grep -qF "$expected" <<<"$printed" || fail "the printed page lacks '$expected': $printed"
done
pdftoppm -r 60 -png -singlefile "$pdf" "$artifacts/printed-page"
quit_with_f12 "after printing"
echo "real window: printed the list to a PDF file through the print dialog"

# Compare the list with an older one through Alt+D, V and its dialog, then copy every row of
# the compared table: eight columns, the gone article last.
older="$scratch/vorige-liste.txt"
printf 'Bezeichnung,Artikelnummer,Beschreibung,Hinweis,x4,x5,x6,x7,Preis,Preis brutto,x10,\n%s\n%s\n%s\n' \
    'Schraube M4,A-100,Edelstahl,Packung 100,,,,,4\,50,5\,89,,' 'Mutter M4,A-101,verzinkt,,,,,,2\,10,2\,50,,' \
    'Alt-Artikel,A-999,,,,,,,1\,00,,,' >"$older"
start_and_choose "$fixture"
message=$(find_window "^${title}\$") || fail "no closing message appeared before comparing"
xdotool windowfocus --sync "$message"
xdotool key Return
window_gone "^${title}\$" || fail "Return left the closing message open before comparing"
xdotool windowfocus --sync "$main"
xdotool key alt+d
sleep 0.3 # the menu opens and takes the keyboard
xdotool key v
compare_dialog=$(find_window '^Ältere Preisliste wählen$') || fail "Alt+D, V opened no file dialog"
type_into_dialog "$compare_dialog" "$older"
xdotool key Return
window_gone '^Ältere Preisliste wählen$' || fail "Return left the comparison's file dialog open"
xdotool windowfocus --sync "$main"
expected=$(printf '%s\n' 'Bezeichnung\tArtikelnr.\tBeschreibung\tHinweis\tPreis\tPreis brutto\tVorher\tÄnderung' \
    'Schraube M4\tA-100\tEdelstahl\tPackung 100\t4,95 € \t5,89 € \t4,50 € \t+10,0 %%' \
    'Mutter M4\tA-101\tverzinkt\t\t2,10 € \t2,50 € \t\t' 'Dübel 6mm\tA-102\tNylon\t\t\t1,99 € \t\tneu' \
    'Alt-Artikel\tA-999\t\t\t1,00 € \t\t\tentfallen')
expected=$(printf "$expected")
# The older list is read on another thread: the table has its eight columns once it is.
copied=$(copy_until "$expected" xdotool key ctrl+a ctrl+c)
[ "$copied" = "$expected" ] || fail "the compared table copied: $copied"
import -window "$main" "$artifacts/comparison.png"
quit_with_f12 "after comparing"
echo "real window: compared with an older list and copied all eight columns"

# The price history through Alt+D, L: three older lists of the fixture's articles, dated by
# their names, beside the shown list of 07.2024. Schraube's prices rise and fall; Mutter is
# missing in 07.2023 and "auf Anfrage" in 01.2024; Dübel has no Einkaufspreis in the shown list.
history_dir="$scratch/verlauf"
mkdir -p "$history_dir"
# NAME, then Schraube's, Mutter's (empty: the list lacks it) and Dübel's "EK,VK" as the list
# writes them. The fixture's captions and Windows-1252 ü.
older_list() {
    {
        head -n 1 "$fixture"
        printf 'Schraube M4,A-100,Edelstahl,Packung 100,,,,,%s,,\n' "$2"
        if [ -n "$3" ]; then printf 'Mutter M4,A-101,verzinkt,,,,,,%s,,\n' "$3"; fi
        printf 'D\374bel 6mm,A-102,Nylon,,,,,,%s,,\n' "$4"
    } >"$history_dir/$1"
}
older_list preise-2023-01.txt '4\,40,5\,30' '2\,40,2\,70' '1\,20,1\,80'
older_list preise-2023-07.txt '5\,20,6\,10' '' '1\,30,1\,90'
older_list preise-2024-01.txt '4\,60,5\,50' 'auf Anfrage,2\,60' '1\,25,1\,95'
cp "$fixture" "$history_dir/preise-2024-07.txt"

# Prints "x y" for each mark of colour R,G,B in FILE, left to right: the spots of at least 3×3
# pixels of exactly that colour (a line or a letter is thinner), one a spot.
marks() {
    convert "$1" -fill black +opaque "rgb($2)" -fill white -opaque "rgb($2)" -morphology Erode Square:1 \
        -transparent black sparse-color:- | tr ' ' '\n' | awk -F, 'NF >= 2 {
            for (m = 1; m <= n; m++)
                if (($1 - fx[m]) ^ 2 <= 36 && ($2 - fy[m]) ^ 2 <= 36) break
            if (m > n) { n = m; fx[m] = $1; fy[m] = $2 }
            sx[m] += $1; sy[m] += $2; c[m]++
        }
        END { for (m = 1; m <= n; m++) printf "%d %d\n", sx[m] / c[m] + 0.5, sy[m] / c[m] + 0.5 }' | sort -n
}
# Whether the chart in FILE has a mark for each price of LISTS and nowhere else: LISTS names
# each list as "DAYS:EK:VK", its days since the first list and its prices in euros, "-" for
# none. The Einkaufspreis's marks are the grid's EK column's red, the Verkaufspreis's its VK
# column's grey; the legend shows one of each, above the plot. The marks must be spaced as the
# dates and stand as high as the prices, on one scale for both lines, within 2 pixels. Prints
# what does not fit.
chart_marks() {
    { marks "$1" 255,0,0 | sed 's/^/EK /'; marks "$1" 128,128,128 | sed 's/^/VK /'; } | awk -v lists="$2" '
        { kind = $1; found[kind, ++count[kind]] = $2 " " $3 }
        END {
            # The legend: the topmost mark of each kind, both on one line, EK first.
            for (k = 1; k <= 2; k++) {
                kind = k == 1 ? "EK" : "VK"
                top[kind] = 0
                for (i = 1; i <= count[kind]; i++) {
                    split(found[kind, i], at, " ")
                    if (!top[kind] || at[2] < legendY[kind]) { top[kind] = i; legendX[kind] = at[1]; legendY[kind] = at[2] }
                }
            }
            if (!top["EK"] || !top["VK"] || (legendY["EK"] - legendY["VK"]) ^ 2 > 1 || legendX["EK"] >= legendX["VK"]) {
                print "no legend with an EK and a VK mark"; exit
            }
            # The marks the lists call for, in date order as the found ones are left to right.
            split(lists, list, " ")
            for (l = 1; l in list; l++) {
                split(list[l], part, ":")
                for (k = 1; k <= 2; k++) {
                    kind = k == 1 ? "EK" : "VK"
                    if (part[k + 1] == "-") continue
                    n = ++wanted[kind]
                    days[kind, n] = part[1]; price[kind, n] = part[k + 1]
                }
            }
            total = 0
            for (k = 1; k <= 2; k++) {
                kind = k == 1 ? "EK" : "VK"
                if (count[kind] - 1 != wanted[kind]) { printf "%s: %d marks, not %d\n", kind, count[kind] - 1, wanted[kind]; exit }
                n = 0
                for (i = 1; i <= count[kind]; i++) {
                    if (i == top[kind]) continue
                    split(found[kind, i], at, " ")
                    ++n; ++total
                    d[total] = days[kind, n]; p[total] = price[kind, n]; x[total] = at[1]; y[total] = at[2]; what[total] = kind " " days[kind, n] ":" price[kind, n]
                }
            }
            # The scales from the earliest and latest, the cheapest and dearest marks.
            early = late = cheap = dear = 1
            for (i = 2; i <= total; i++) {
                if (d[i] < d[early]) early = i
                if (d[i] > d[late]) late = i
                if (p[i] < p[cheap]) cheap = i
                if (p[i] > p[dear]) dear = i
            }
            for (i = 1; i <= total; i++) {
                wantX = x[early] + (x[late] - x[early]) * (d[i] - d[early]) / (d[late] - d[early])
                wantY = y[cheap] + (y[dear] - y[cheap]) * (p[i] - p[cheap]) / (p[dear] - p[cheap])
                if ((x[i] - wantX) ^ 2 > 4 || (y[i] - wantY) ^ 2 > 4)
                    printf "%s at %d,%d, not %.0f,%.0f\n", what[i], x[i], y[i], wantX, wantY
            }
        }'
}
# Takes pictures of the main window into FILE until its chart has the marks LISTS calls for
# (see chart_marks), at most 10 s: the chart follows the current row once the grid has moved.
chart_shows() {
    local file=$1 lists=$2 misfit='' _
    for _ in $(seq 50); do
        import -window "$main" "$file"
        misfit=$(chart_marks "$file" "$lists")
        [ -z "$misfit" ] && return 0
        sleep 0.2
    done
    fail "the chart in $file does not show $lists: $misfit"
}

"$viewer" "$history_dir/preise-2024-07.txt" &
app=$!
main=$(find_window '^Morvaly \| Preislisten Viewer by Tandrel 2003$') || fail "the main window did not appear"
message=$(find_window "^${title}\$") || fail "no closing message appeared before the price history"
xdotool windowfocus --sync "$message"
xdotool key Return
window_gone "^${title}\$" || fail "Return left the closing message open before the price history"
# Room for the grid and the dock's chart side by side on the screen, for the pictures: nothing
# manages windows here, so the window is moved to the screen's corner itself.
xdotool windowmove "$main" 0 0 windowsize "$main" 800 540
xdotool windowfocus --sync "$main"
xdotool key alt+d
sleep 0.3 # the menu opens and takes the keyboard
xdotool key l
history_dialog=$(find_window '^Ältere Preislisten für den Verlauf wählen$') || fail "Alt+D, L opened no file dialog"
# Names alone: the dialog opens in the shown list's folder.
type_into_dialog "$history_dialog" '"preise-2023-01.txt" "preise-2023-07.txt" "preise-2024-01.txt"'
xdotool key Return
window_gone '^Ältere Preislisten für den Verlauf wählen$' || fail "Return left the history's file dialog open"
xdotool windowfocus --sync "$main"
# The lists are read on other threads: the grid has "seit" once the bar has said the end.
# From 4,40 to 4,95 is +12,5 %, from 2,40 to 2,10 -12,5 %; Dübel's shown EK is no amount.
expected=$(printf '%s\n' 'Bezeichnung\tArtikelnr.\tBeschreibung\tHinweis\tPreis\tPreis brutto\tseit 01.2023' \
    'Schraube M4\tA-100\tEdelstahl\tPackung 100\t4,95 € \t5,89 € \t+12,5 %%' \
    'Mutter M4\tA-101\tverzinkt\t\t2,10 € \t2,50 € \t-12,5 %%' 'Dübel 6mm\tA-102\tNylon\t\t\t1,99 € \t')
expected=$(printf "$expected")
copied=$(copy_until "$expected" xdotool key ctrl+a ctrl+c)
[ "$copied" = "$expected" ] || fail "the table with its price history copied: $copied"
# End brings the added columns into view; the current row stays the first, Schraube, whose
# chart has 01.2023, 07.2023, 01.2024 and 07.2024 181, 365 and 547 days apart.
xdotool key End
chart_shows "$artifacts/price-history.png" "0:4.40:5.30 181:5.20:6.10 365:4.60:5.50 547:4.95:5.89"
# Mutter: no mark where the list lacks it or its price is "auf Anfrage".
xdotool key Down
chart_shows "$artifacts/price-history-gaps.png" "0:2.40:2.70 181:-:- 365:-:2.60 547:2.10:2.50"
quit_with_f12 "after the price history"
echo "real window: read a price history over three older lists; the grid copied \"seit\", the chart showed its marks"

# The command line: --help and --version answer in German and exit 0, an unknown option gets
# a short usage and 2; a list named on it loads as F1 loads it ("Öffnen mit" in a file manager).
help=$("$viewer" --help) || fail "--help exited with $?"
grep -qF "Aufruf: morvaly-viewer [Optionen] [Preisliste]" <<<"$help" || fail "--help printed: $help"
version=$("$viewer" --version) || fail "--version exited with $?"
[ "$version" = "Morvaly Preislisten Viewer $(sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")" ] ||
    fail "--version printed: $version"
status=0
usage=$("$viewer" --unbekannt 2>&1 >/dev/null) || status=$?
[ "$status" -eq 2 ] || fail "an unknown option exited with $status"
grep -qF "Unbekannte Option „--unbekannt“" <<<"$usage" || fail "an unknown option printed: $usage"
status=0
usage=$("$viewer" -xyz 2>&1 >/dev/null) || status=$?
[ "$status" -eq 2 ] && grep -qF "Unbekannte Option „-xyz“" <<<"$usage" || fail "-xyz exited with $status and printed: $usage"
# An answer that cannot be written is no success.
status=0
"$viewer" --help >/dev/full 2>/dev/null || status=$?
[ "$status" -ne 0 ] || fail "--help into a full disk exited with 0"

# A file address, as some launchers hand it over, opens the file it names; percent escapes
# are decoded.
cp "$fixture" "$scratch/liste mit leerzeichen.txt"
"$viewer" "file://$scratch/liste%20mit%20leerzeichen.txt" &
app=$!
main=$(find_window '^Morvaly \| Preislisten Viewer by Tandrel 2003$') || fail "the main window did not appear"
message=$(find_window "^${title}\$") || fail "a file address on the command line brought no closing message"
xdotool windowfocus --sync "$message"
xdotool key Return
sleep 0.5
xdotool windowfocus --sync "$main"
xdotool key ctrl+a ctrl+c
copied=$(timeout 5 xclip -o -selection clipboard || true)
grep -qF "Schraube M4" <<<"$copied" || fail "a file address on the command line loaded: $copied"
quit_with_f12 "after a list given as a file address"
echo "real window: -xyz and --help into a full disk answered as they should; a file address loaded its list"

"$viewer" "$fixture" &
app=$!
main=$(find_window '^Morvaly \| Preislisten Viewer by Tandrel 2003$') || fail "the main window did not appear"
message=$(find_window "^${title}\$") || fail "a list on the command line brought no closing message"
xdotool windowfocus --sync "$message"
xdotool key Return
window_gone "^${title}\$" || fail "Return left the closing message open"
# Alt+D, E: the export's dialog proposes the list's name; a typed .csv makes a CSV file.
xdotool windowfocus --sync "$main"
xdotool key alt+d
sleep 0.3 # the menu opens and takes the keyboard
xdotool key e
export_dialog=$(find_window '^Preisliste exportieren$') || fail "Alt+D, E opened no export dialog"
xdotool windowfocus --sync "$export_dialog"
sleep 0.3 # painted, for the picture
import -window "$export_dialog" "$artifacts/export-dialog.png"
type_into_dialog "$export_dialog" "$scratch/export.csv"
xdotool key Return
# Written under another name and renamed when whole: once there, it is complete.
for _ in $(seq 200); do [ -s "$scratch/export.csv" ] && break; sleep 0.1; done
exported=$(tr -d '\r' <"$scratch/export.csv" | sed '1s/^\xEF\xBB\xBF//')
expected=$(printf '%s\n' 'Bezeichnung;Artikelnr.;Beschreibung;Hinweis;Preis;Preis brutto' \
    'Schraube M4;A-100;Edelstahl;Packung 100;4,95;5,89' 'Mutter M4;A-101;verzinkt;;2,10;2,50' 'Dübel 6mm;A-102;Nylon;;;1,99')
[ "$exported" = "$expected" ] || fail "Alt+D, E exported: $exported"
quit_with_f12 "after a list from the command line and an export"
echo "real window: loaded a list named on the command line and exported it with Alt+D, E"

# A list that takes a while to load, even at about a hundred nanoseconds a line: twenty-four
# million short articles, all alike (written in a tenth of the time numbered ones take). Eight
# million loaded in under a second on an idle machine, before the last close request came.
long_list="$scratch/lange-liste.txt"
{
    echo "Bezeichnung,Artikelnummer,Text,"
    head -n 24000000 < <(yes "Artikel 1234567,A-1234567,Text,")
} >"$long_list"

# The load must stop, no closing message may come, and the program must end with 0.
expect_ended_during_load() {
    local how=$1 status=0
    timeout 20 tail --pid="$app" -f /dev/null || fail "$how during a load did not end the program"
    wait "$app" || status=$?
    app=
    [ "$status" -eq 0 ] || fail "$how during a load: exit code $status"
}

for delay in 0.2 0.4 0.7 1.0; do
    start_and_choose "$long_list"
    sleep "$delay"
    xdotool search --onlyvisible --name "^${title}\$" >/dev/null 2>&1 && fail "the load ended before the close request"
    "$send_close_request" "$main"
    expect_ended_during_load "a close request ${delay} s into the load"
done
echo "real window: close requests during loads ended the program each time"

start_and_choose "$long_list" "$scratch/lan"
sleep 0.5
import -window root "$artifacts/load-after-completion.png"
# Without a window manager nobody hands the focus back when the dialog closes; a left-over
# completion list would hold the keyboard all the same.
xdotool windowfocus --sync "$main"
xdotool key F12
expect_ended_during_load "F12 after the name completion was open"
echo "real window: nothing of the dialog stayed, F12 ended the load"
