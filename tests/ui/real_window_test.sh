#!/usr/bin/env bash
# Drives the real program in a real X server, as a person would: F1, type a list's path into
# the file dialog, Enter, read the closing message, look at the About box, quit with F12.
# Usage: real_window_test.sh VIEWER FIXTURE ARTIFACT_DIR
set -euo pipefail
viewer=$1
fixture=$2
artifacts=$3
mkdir -p "$artifacts"

fail() { echo "FAIL: $*" >&2; exit 1; }
find_window() { timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n 1; }

# Xvfb picks a free display itself and names it once it is ready to take clients.
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
app=
trap '[ -n "$app" ] && kill "$app" 2>/dev/null; kill "$xvfb" 2>/dev/null; rm -f "$displayfile"; true' EXIT
for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
[ -s "$displayfile" ] || fail "Xvfb did not start"
display=":$(head -n 1 "$displayfile")"
export DISPLAY=$display
unset QT_QPA_PLATFORM

"$viewer" &
app=$!
main=$(find_window '^Morvaly \| Preislisten Viewer by Tandrel 2003$') || fail "the main window did not appear"
xdotool windowfocus --sync "$main"
xdotool key F1

dialog=$(find_window '^Morvaly Preislist auswählen!$') || fail "F1 opened no file dialog"
xdotool windowfocus --sync "$dialog"
sleep 0.5
xdotool type --delay 10 "$fixture"
sleep 0.3
xdotool key Return

title=$(basename "$viewer")
message=$(find_window "^${title}\$") || fail "no closing message appeared"
xdotool windowfocus --sync "$message"
sleep 0.3
# The message's text is selectable: a click into it, then select all and copy.
eval "$(xdotool getwindowgeometry --shell "$message")"
xdotool mousemove --window "$message" $((WIDTH / 2)) 16 click 1
sleep 0.2
xdotool key ctrl+a ctrl+c
sleep 0.3
text=$(timeout 5 xclip -o -selection clipboard || true)
grep -qF "3 Daten wurden eingelesen!" <<<"$text" || fail "closing message was: $text"
xdotool key Escape
sleep 0.5
import -window "$main" "$artifacts/main-window.png"

xdotool windowfocus --sync "$main"
xdotool key F11
about=$(find_window '^Info$') || fail "F11 opened no About box"
sleep 0.3
import -window "$about" "$artifacts/about-box.png"
xdotool windowfocus --sync "$about"
xdotool key Return
sleep 0.3

xdotool windowfocus --sync "$main"
xdotool key F12
status=0
timeout 10 tail --pid="$app" -f /dev/null || fail "F12 did not end the program"
wait "$app" || status=$?
app=
[ "$status" -eq 0 ] || fail "exit code $status"
echo "real window: loaded, read the message, saw the About box, quit with exit code 0"
