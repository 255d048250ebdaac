#!/usr/bin/env bash
# sheetpdf on a machine without a display: --help answers and exits 0, and an ASCII digit makes the sheet of
# the full-width one.  Usage: tst_sheetpdf.sh <sheetpdf>
set -euo pipefail
sheetpdf="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$sheetpdf" "$@"; }

run --help >"$tmp/help" || { echo "FAIL: --help exited $?"; exit 1; }
grep -q '^usage: sheetpdf' "$tmp/help" || { echo "FAIL: --help printed no usage"; exit 1; }

run "$tmp/ascii.pdf" 8
run "$tmp/wide.pdf" ８
pdftotext "$tmp/ascii.pdf" "$tmp/ascii.txt"
pdftotext "$tmp/wide.pdf" "$tmp/wide.txt"
grep -q 'はち' "$tmp/ascii.txt" || { echo "FAIL: the sheet of 8 is not named はち"; exit 1; }
cmp -s "$tmp/ascii.txt" "$tmp/wide.txt" || { echo "FAIL: 8 and ８ make different sheets"; exit 1; }

if run "$tmp/bad.pdf" x 2>/dev/null; then
    echo "FAIL: a character outside the catalogue was accepted"
    exit 1
fi
echo "1 passed, 0 failed"
