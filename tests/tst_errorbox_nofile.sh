#!/usr/bin/env bash
# Out of descriptors, the error box is still drawn and answers: the program runs with a limit of 12 open
# files on a private X server, a press fails for want of a descriptor, and the box that says so must show
# its text and close on Return, leaving the program running.
# Usage: tst_errorbox_nofile.sh <program>
set -euo pipefail
program="$1"
for tool in xvfb-run xdotool import convert prlimit; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
done
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

cat >"$tmp/run" <<'INNER'
#!/usr/bin/env bash
set -u
program="$1"
cd "$2"
# Waits up to 15 s for a window named exactly $1; prints its id.
window() {
    for _ in $(seq 150); do
        id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)" && [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}
# At this limit the start itself sometimes fails, when a thread started after the first paint finds no
# descriptor for its event loop (GLib aborts); that is not what this test is about, so a start is tried
# up to three times.
for attempt in 1 2 3; do
    XDG_CACHE_HOME="$2/cache" prlimit --nofile=12 "$program" &
    pid=$!
    main="$(window 'かなたどり（ひらがな）')" && sleep 1 && kill -0 "$pid" 2>/dev/null && break
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    main=""
done
[ -n "$main" ] || { echo "FAIL: the window did not appear in three starts"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + 40)) $((Y + 70)) click 1 # the play button
box="$(window 'Kanatrace50h')" || { echo "FAIL: no error box"; kill "$pid"; exit 1; }
sleep 1
import -window "$box" box.png
colours="$(convert box.png -format %k info:)"
[ "$colours" -gt 8 ] || { echo "FAIL: the error box is not drawn ($colours colours)"; kill "$pid"; exit 1; }
xdotool windowfocus "$box" key Return
for _ in $(seq 50); do
    xdotool search --onlyvisible --name '^Kanatrace50h$' >/dev/null 2>&1 || break
    sleep 0.1
done
if xdotool search --onlyvisible --name '^Kanatrace50h$' >/dev/null 2>&1; then
    echo "FAIL: the error box did not close on Return"
    kill "$pid"
    exit 1
fi
kill -0 "$pid" 2>/dev/null || { echo "FAIL: the program ended"; exit 1; }
kill "$pid"
echo "1 passed, 0 failed"
INNER
chmod +x "$tmp/run"
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$tmp/run" "$program" "$tmp"
