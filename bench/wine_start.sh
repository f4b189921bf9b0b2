#!/usr/bin/env bash
# Start to first frame of install.exe under Wine, for two builds in the same
# run: bench/wine_start.sh REFERENCE.exe CANDIDATE.exe [RUNS] [LOCALE]
#
# Each run puts the demo's disc 1 with one of the programs into drive D: of
# the Windows build's prefix (build/win32/wineprefix: run it while no
# Windows suite uses the prefix) and starts it headless; the menu's process
# writes "frame 1" to the transcript with the milliseconds since its own
# start. The two programs take turns, RUNS times each (default 15); the
# medians are printed, and the candidate's as a share of the reference's.
set -euo pipefail
cd "$(dirname "$0")/.."
reference="$(realpath "$1")"
candidate="$(realpath "$2")"
runs="${3:-15}"
locale="${4:-ja_JP.UTF-8}"
build="$(pwd)/build/win32"
disc="$(pwd)/build/release/demo/disc1"
tests/win32/wine-prefix "$build"
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL="$locale"
unset DISPLAY WAYLAND_DISPLAY
work="$(mktemp -d "$build/start-XXXXXX")"
trap 'rm -rf "$work"; rm -rf "$build/cdrom"/*' EXIT
winpath() { printf 'Z:%s' "${1//\//\\}"; }
printf 'expect "frame 1"\nclose\nend\n' >"$work/automation.txt"
rm -rf "$build/cdrom"/*
cp -r "$disc"/install.ini "$disc"/install.dat "$disc"/setup_res "$build/cdrom/"
mkdir -p "$work/tmp"
wineserver -p >/dev/null 2>&1 || true
# One start: the milliseconds of the menu's first frame.
first_frame() {
  cp "$1" "$build/cdrom/install.exe"
  rm -f "$work/transcript.txt"
  OSTREL_PLATFORM=headless OSTREL_AUTOMATION="$(winpath "$work/automation.txt")" \
    OSTREL_TRANSCRIPT="$(winpath "$work/transcript.txt")" OSTREL_DIRECTX=0x500 OSTREL_TIMEOUT=60 \
    OSTREL_REGISTRY_ROOT='Software\OstrelBench' TMP="$(winpath "$work/tmp")" TEMP="$(winpath "$work/tmp")" \
    wine 'D:\install.exe' >/dev/null 2>&1
  for _ in $(seq 1 1200); do
    [ "$(grep -c ' exit ' "$work/transcript.txt" 2>/dev/null || true)" -ge 3 ] && break
    sleep 0.05
  done
  sed -n 's/^\([0-9]*\) frame 1\r\{0,1\}$/\1/p' "$work/transcript.txt" | head -1
}
median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
: >"$work/reference" && : >"$work/candidate"
for _ in $(seq 1 "$runs"); do
  first_frame "$reference" >>"$work/reference"
  first_frame "$candidate" >>"$work/candidate"
done
ref="$(median <"$work/reference")"
cand="$(median <"$work/candidate")"
echo "start to first frame under Wine ($locale), median of $runs runs:"
echo "  reference $(basename "$reference"): $ref ms"
echo "  candidate $(basename "$candidate"): $cand ms ($(awk "BEGIN { printf \"%.1f\", 100 * $cand / $ref }") % of the reference)"
