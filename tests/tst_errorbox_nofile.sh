#!/usr/bin/env bash
# Out of descriptors, the error box is still drawn and answers: the program runs on a private X server with
# its limit of open files lowered to 12, a press fails for want of a descriptor, and the box that says so
# must show its text and close on Return, leaving the program running.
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
# Waits up to $2 tenths of a second (30 s) for a window named exactly $1 while the program runs; prints
# its id.
window() {
    for _ in $(seq "${2:-300}"); do
        kill -0 "$pid" 2>/dev/null || return 1
        id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)" && [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}
# The program starts with a low limit (64) and has it lowered to 12 once its window is up: started at 12
# the start itself may abort (a thread Qt starts for its own work then finds no descriptor for its event
# loop), which is not what this test is about.
QT_QPA_PLATFORM=xcb XDG_CACHE_HOME="$2/cache" prlimit --nofile=64 "$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT # the program never outlives the test
main="$(window 'かなたどり（ひらがな）')" || { echo "FAIL: the window did not appear"; exit 1; }
sleep 1
# At most 12, and no higher than the lowest descriptor the program has free now, so that the press has none
# to spare however few the program keeps open (threads Qt starts for its image work each hold one while they
# live, so the number varies).
free=0
while [ -e "/proc/$pid/fd/$free" ]; do free=$((free + 1)); done
prlimit --pid "$pid" --nofile=$((free < 12 ? free : 12)):
eval "$(xdotool getwindowgeometry --shell "$main")"
# The play button, until a press finds no descriptor left: the played clip keeps its file and pictures
# open, so the press after a play at the latest runs out.
box=""
for press in 1 2 3 4; do
    xdotool mousemove $((X + 40)) $((Y + 70)) click 1
    box="$(window 'Kanatrace50h' 120)" && break
done
[ -n "$box" ] || { echo "FAIL: no error box after $press presses"; exit 1; }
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
