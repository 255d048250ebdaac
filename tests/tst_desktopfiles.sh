#!/usr/bin/env bash
# The menu entry, icons and AppStream metainfo as a desktop and a software centre read them: installed
# from the build into a scratch folder, then checked by desktop-file-validate and appstreamcli (pedantic),
# which must report nothing at all, and against each other.
# Usage: tst_desktopfiles.sh <build folder> <application id> <version>
set -euo pipefail
build=$1 id=$2 version=$3
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

cmake --install "$build" --prefix "$stage/usr" >/dev/null
share=$stage/usr/share
desktop=$share/applications/$id.desktop
metainfo=$share/metainfo/$id.metainfo.xml
[ -f "$desktop" ] || fail "no desktop entry $desktop"
[ -f "$metainfo" ] || fail "no metainfo $metainfo"
[ $failures -eq 0 ] || exit 1

if ! out=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$out" ]; then
    fail "desktop-file-validate: $out"
fi
# validate-tree also checks that the metainfo's launchable names a desktop entry of the tree.
if ! out=$(appstreamcli validate-tree --pedantic --no-net "$stage" 2>&1) || grep -Eq '^ *[EWIP]: ' <<<"$out"; then
    fail "appstreamcli validate-tree --pedantic: $out"
fi

key() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(key Icon)" = "$id" ] || fail "the desktop entry's Icon is '$(key Icon)', not the application id $id"
[ -x "$stage/usr/bin/$(key Exec)" ] || fail "the desktop entry's Exec '$(key Exec)' is not an installed program"
for size in 16x16 24x24 32x32 48x48 64x64 128x128 256x256; do
    icon=$share/icons/hicolor/$size/apps/$id.png
    if [ ! -f "$icon" ]; then
        fail "no $size icon"
    elif ! file "$icon" | grep -q "PNG image data, ${size/x/ x }, "; then
        fail "the $size icon is $(file -b "$icon")"
    fi
done
[ -f "$share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no scalable icon"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"
grep -q "<binary>$(key Exec)</binary>" "$metainfo" || fail "the metainfo does not provide the binary $(key Exec)"
grep -q "<content_rating type=\"oars-1.1\"" "$metainfo" || fail "the metainfo has no OARS content rating"

if [ $failures -gt 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "desktop entry, icons and metainfo of $id $version: valid"
