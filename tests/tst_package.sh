#!/usr/bin/env bash
# The Debian package as a parent meets it: tools/package builds it, lintian passes it, apt-get installs it,
# the installed program opens its window, and apt-get purge leaves nothing behind.
# It installs into the system it runs on, so it runs only as root (as CI does) and never touches an
# installation that was there before it.
# Usage: tst_package.sh <build folder> <application id>
set -euo pipefail

if [ "${1:-}" = --window ]; then
    # On the X server of xvfb-run: start the installed program, wait until its window is shown and the
    # video libraries are loaded, then quit with its button おわりにする.
    /usr/bin/Kanatrace50H &
    pid=$!
    if ! wid=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1) || [ -z "$wid" ]; then
        echo "FAIL: /usr/bin/Kanatrace50H showed no window within 60 s"
        kill "$pid" 2>/dev/null
        exit 1
    fi
    title=$(xdotool getwindowname "$wid")
    echo "window $wid shown: $title"
    [ "$title" = "かなたどり（ひらがな）" ] || { echo "FAIL: the window's title is '$title'"; kill "$pid"; exit 1; }
    # The program loads FFmpeg with dlopen once the window is painted; only the package's explicit
    # dependencies bring those libraries.
    deadline=$((SECONDS + 60))
    for soname in $KT_FFMPEG_SONAMES; do
        # Mapped under the file's full name, such as libavutil.so.57.28.100.
        until grep -Eq "/${soname//./\\.}(\\.[0-9.]+)?\$" "/proc/$pid/maps"; do
            if [ $SECONDS -ge $deadline ] || ! kill -0 "$pid" 2>/dev/null; then
                echo "FAIL: the program has not loaded $soname"
                kill "$pid" 2>/dev/null
                exit 1
            fi
            sleep 0.1
        done
    done
    echo "loaded: $KT_FFMPEG_SONAMES"
    # おわりにする: 553,6 75 x 25 in the form.
    xdotool mousemove --window "$wid" 590 18 click 1
    deadline=$((SECONDS + 30))
    while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && { echo "FAIL: おわりにする did not end the program"; kill "$pid"; exit 1; }
    wait "$pid" || { echo "FAIL: the program ended with status $?"; exit 1; }
    echo "おわりにする ended the program with status 0"
    exit 0
fi

repo="$(cd "$(dirname "$0")/.." && pwd)"
build=$1 id=$2
package=kanatrace50h
skip=77

installed() { dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qv '^not-installed$'; }
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIPPED: this test installs and purges the package $package in the system; it runs only as root (as CI does)"
    exit $skip
fi
if installed; then
    echo "SKIPPED: $package is already installed here; this test would purge it"
    exit $skip
fi
work=$(mktemp -d)
cleanup() {
    installed && DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$package" >/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

echo "== tools/package"
deb=$("$repo/tools/package" "$build" 2>"$work/package.log" | tail -n 1) || {
    cat "$work/package.log"
    exit 1
}
echo "$deb: $(stat -c %s "$deb") bytes"
dpkg-deb --field "$deb" Depends Recommends
# The libraries the program loads with dlopen are invisible to dpkg-shlibdeps: the package must name the
# package of each, and the Japanese font that the captions fall back to.
KT_FFMPEG_SONAMES=$(grep -o '"lib[^"]*"' "$build/package/playback/generated/playback/FFmpegSonames.h" | tr -d '"' | xargs)
export KT_FFMPEG_SONAMES
depends=", $(dpkg-deb --field "$deb" Depends),"
for soname in $KT_FFMPEG_SONAMES; do
    owner=$(dpkg-query --search "*/$soname" | sed -n "s/^\([^:]*\):$(dpkg --print-architecture): .*/\1/p" | head -n 1)
    [ -n "$owner" ] || { echo "FAIL: no installed package holds $soname"; exit 1; }
    [[ $depends == *", $owner "* || $depends == *", $owner,"* ]] ||
        { echo "FAIL: the package does not depend on $owner, which holds $soname"; exit 1; }
done
[[ $depends == *", fonts-ipafont-gothic,"* ]] || { echo "FAIL: the package does not depend on fonts-ipafont-gothic"; exit 1; }

echo "== lintian"
# Errors and warnings fail; the informational tags left are explained in the README's packaging notes.
lintian --fail-on error,warning "$deb"

echo "== apt-get install"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log"
    exit 1
}
dpkg-query -L "$package" >"$work/files"
for f in /usr/bin/Kanatrace50H /usr/share/applications/$id.desktop /usr/share/metainfo/$id.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/$id.svg /usr/share/icons/hicolor/48x48/apps/$id.png; do
    [ -f "$f" ] || { echo "FAIL: $f is not installed"; exit 1; }
done
desktop-file-validate /usr/share/applications/$id.desktop
appstreamcli validate --pedantic --no-net /usr/share/metainfo/$id.metainfo.xml

echo "== the installed program"
(cd "$work" && env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --window) || exit 1

echo "== apt-get purge"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$package" >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log"
    exit 1
}
installed && { echo "FAIL: $package is still known to dpkg after the purge"; exit 1; }
left=0
while read -r f; do
    # Folders such as /usr/share/icons/hicolor/48x48/apps belong to other packages too; the package's own
    # folder of documents must go.
    if [ -e "$f" ] && { [ ! -d "$f" ] || [ "$f" = "/usr/share/doc/$package" ]; }; then
        echo "FAIL: $f is left after the purge"
        left=1
    fi
done <"$work/files"
[ $left -eq 0 ] || exit 1
echo "installed, ran, purged: nothing of $(wc -l <"$work/files") paths left"
