#!/usr/bin/env bash
# Packs the built viewer into a Debian package, as `bash scripts/package` does, and checks
# that it holds what a desktop and a software centre look for, each where they look for it,
# and that its control fields name the program, its version and its Qt libraries.
#
#   package_test.sh BUILD_DIR VERSION
set -uo pipefail
build=$1
version=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
problems=0
fail() {
    echo "FAIL: $*"
    problems=$((problems + 1))
}

if ! cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    exit 1
fi
deb=$(find "$work" -maxdepth 1 -name '*.deb')
[ -f "$deb" ] || { cat "$work/cpack.log"; echo "FAIL: CPack made no .deb"; exit 1; }

echo "== $(basename "$deb")"
dpkg-deb -f "$deb"
echo
dpkg-deb -c "$deb" | tee "$work/contents"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = morvaly-viewer ] || fail "package name is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "package version is '$(field Version)', the project's is $version"
[ -n "$(field Maintainer)" ] || fail "no maintainer"
[ -n "$(field Section)" ] || fail "no section"
# dpkg-shlibdeps found the Qt libraries the program is linked against.
grep -q 'libqt6widgets6 (>=' <<<"$(field Depends)" || fail "Depends lacks libqt6widgets6: $(field Depends)"
grep -q 'libqt6printsupport6 (>=' <<<"$(field Depends)" || fail "Depends lacks libqt6printsupport6: $(field Depends)"
grep -q 'libxlsxwriter4 (>=' <<<"$(field Depends)" || fail "Depends lacks libxlsxwriter4: $(field Depends)"

# Lines of `dpkg-deb -c`: mode, owner, size, date, time, path.
entry() { awk -v path="./$1" '$6 == path' "$work/contents"; }
expect_file() {
    local line
    line=$(entry "$1")
    [ -n "$line" ] || { fail "$1 is not in the package"; return; }
    [[ $line == -* ]] || fail "$1 is not a plain file"
    [ "$(awk '{print $2}' <<<"$line")" = root/root ] || fail "$1 is not owned by root"
}

expect_file usr/bin/morvaly-viewer
[[ $(entry usr/bin/morvaly-viewer) == -rwxr-xr-x* ]] || fail "usr/bin/morvaly-viewer is not executable"
expect_file usr/share/applications/morvaly-viewer.desktop
for size in 16 32 48 64 128 256; do
    expect_file "usr/share/icons/hicolor/${size}x${size}/apps/morvaly-viewer.png"
done
expect_file usr/share/icons/hicolor/scalable/apps/morvaly-viewer.svg
metainfo=$(awk '$6 ~ /^\.\/usr\/share\/metainfo\/[^\/]+\.metainfo\.xml$/ {print substr($6, 3)}' "$work/contents")
[ "$(wc -w <<<"$metainfo")" -eq 1 ] || fail "not exactly one metainfo file in usr/share/metainfo: '$metainfo'"

# What the files say of each other must match where the others were put.
root="$work/root"
dpkg-deb -x "$deb" "$root"
for size in 16 32 48 64 128 256; do
    picture="$root/usr/share/icons/hicolor/${size}x${size}/apps/morvaly-viewer.png"
    [ -f "$picture" ] || continue
    file -b "$picture" | grep -q "PNG image data, $size x $size," || fail "the ${size}x${size} icon is $(file -b "$picture")"
done
entry_file="$root/usr/share/applications/morvaly-viewer.desktop"
if [ -f "$entry_file" ]; then
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry_file")
    icon_name=$(sed -n 's/^Icon=//p' "$entry_file")
    [ -f "$root/usr/bin/$exec_name" ] || fail "the desktop entry starts '$exec_name', not the installed program"
    # Offered under "Öffnen mit" for text files, one at a time, without taking them over.
    grep -qx 'Exec=morvaly-viewer %f' "$entry_file" || fail "the desktop entry does not pass the file: $(grep '^Exec=' "$entry_file")"
    grep -qx 'MimeType=text/plain;text/csv;' "$entry_file" || fail "the desktop entry names no text types: $(grep '^MimeType=' "$entry_file")"
    [ -f "$root/usr/share/icons/hicolor/48x48/apps/$icon_name.png" ] || fail "the desktop entry's icon '$icon_name' is not installed"
fi
if [ -f "$root/$metainfo" ]; then
    id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$root/$metainfo")
    [ "$(basename "$metainfo")" = "$id.metainfo.xml" ] || fail "$metainfo does not carry the component id '$id'"
    launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$root/$metainfo")
    [ -f "$root/usr/share/applications/$launchable" ] || fail "the metainfo launches '$launchable', which is not installed"
    grep -q "<release version=\"$version\"" "$root/$metainfo" || fail "the metainfo's release is not $version"
fi

[ "$problems" -eq 0 ]
