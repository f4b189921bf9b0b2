#!/usr/bin/env bash
# The Windows program's real window under Wine on an Xvfb of its own:
#   gui_smoke.sh BUILD_DIR INSTALL_EXE HOST_DEMO_DISC
# 1. From the CD-ROM drive D:, the menu's shaped window shows its first
#    frame (checked by pixels: the mask's cut corner shows the desktop), a
#    drag moves it, and a click on the exit button ends it; the cleaner then
#    removes the temporary copy.
# 2. From a hard disk, the drive dialog (Japanese text in the template's
#    face) shows text and is answered with Return.
# 3. A disc without its script: the warning box (Japanese text) shows, with
#    the same pixels under code page 932 and 1252, and is answered with
#    Return.
# Every wait is for a state the run can see (a window, a pixel, a file),
# with a generous limit.
set -euo pipefail
build="$(cd "$1" && pwd)"
exe="$2"
disc="$3"
here="$(cd "$(dirname "$0")" && pwd)"

"$here/wine-prefix" "$build"
work="$(mktemp -d "$build/gui-XXXXXX")"
xvfb=""
program=""
cleanup() {
  # A program a failed check left waiting (a dialog, a box) would hold the
  # product's mutex for the tests that come after.
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "gui_smoke: $*" >&2
  [ -f "$work/screen.png" ] && cp "$work/screen.png" "$build/gui_smoke_failure.png" && \
    echo "gui_smoke: the last screen is $build/gui_smoke_failure.png" >&2
  exit 1
}

# Waits until the command succeeds (every 50 ms, at most 60 s).
wait_for() {
  local what="$1"
  shift
  for _ in $(seq 1 1200); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  fail "gave up waiting for $what"
}

# The display of the Windows tests when there is one (a white 1024x768 Xvfb,
# as ./run test starts it): the wine server's desktop lives there, and the
# pointer a drag follows is that display's. Otherwise an Xvfb of its own.
if [ -n "${OSTREL_WINE_DISPLAY:-}" ]; then
  export DISPLAY="$OSTREL_WINE_DISPLAY"
else
  Xvfb -displayfd 3 -screen 0 1024x768x24 -wr -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
  wait_for "the display" test -s "$work/display"
  export DISPLAY=":$(tr -d '\n' <"$work/display")"
fi
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
  LC_ALL="${OSTREL_WINE_LOCALE:-ja_JP.UTF-8}"
winpath() { printf 'Z:%s' "${1//\//\\}"; }
mkdir -p "$work/tmp" "$work/fixed"
export TMP="$(winpath "$work/tmp")" TEMP="$(winpath "$work/tmp")"
export OSTREL_REGISTRY_ROOT="Software\\OstrelTest\\gui-$$"
unset OSTREL_PLATFORM OSTREL_AUTOMATION OSTREL_TRANSCRIPT

lay_out() {
  mkdir -p "$1"
  rm -rf "$1/setup_res" "$1/My Disc 1"
  cp "$disc/install.ini" "$disc/install.dat" "$1/"
  cp -r "$disc/setup_res" "$1/"
  cp "$exe" "$1/install.exe"
}

shoot() { import -window root "$work/screen.png"; }
# The colour at screen position x y as "R,G,B".
pixel() { convert "$work/screen.png" -format '%[fx:int(255*p{'"$1,$2"'}.r)],%[fx:int(255*p{'"$1,$2"'}.g)],%[fx:int(255*p{'"$1,$2"'}.b)]' info:; }
pixel_is() { shoot && [ "$(pixel "$1" "$2")" = "$3" ]; }
# The share of dark pixels (text) in a rectangle W H X Y.
ink() { convert "$work/screen.png" -crop "$1x$2+$3+$4" -colorspace Gray -threshold 35% -negate -format '%[fx:mean]' info:; }
window_of() { xdotool search --name "$1" | head -1; }
has_window() { [ -n "$(xdotool search --name "$1" 2>/dev/null)" ]; }
no_window() { ! has_window "$1"; }
geometry() { eval "$(xdotool getwindowgeometry --shell "$1")"; }
# Presses Return in window $1 (named $2) and says whether that answered it.
# A window just mapped may not take the key yet: the caller tries again.
answer_with_return() {
  timeout 5 xdotool windowfocus --sync "$1" key Return 2>/dev/null || true
  sleep 0.3
  no_window "$2"
}

# ------------------------------------------------------------ 1. the menu ---
lay_out "$build/cdrom"
wine 'D:\install.exe' &
program=$!
wait_for "the menu window" has_window '^Ostrel Demo$'
wid="$(window_of '^Ostrel Demo$')"
geometry "$wid"
# The background below the product's name, drawn by the first frame
# (TitleBackgroundAt(460, 140) of demo/demo_colours.h), and the information
# button at (40, 310) (ButtonAt(10, 20, false) there).
wait_for "the first frame" pixel_is $((X + 460)) $((Y + 140)) "30,36,100"
[ "$(pixel $((X + 50)) $((Y + 330)))" = "75,109,159" ] || fail "the info button is not in the first frame"
# The mask cuts the corners off: the white desktop shows there.
[ "$(pixel "$X" "$Y")" = "255,255,255" ] || fail "the window is not shaped: its corner is $(pixel "$X" "$Y")"
echo "gui_smoke: first frame of the shaped window at $X,$Y (${WIDTH}x${HEIGHT})"
# A press outside the buttons drags the window (MOVE_MODE=1) by the motion.
moved_to() { geometry "$1" && [ "$X" = "$2" ] && [ "$Y" = "$3" ]; }
x0=$X
y0=$Y
# A press, a move in steps a hand would make, a release (as the GTK tests
# drag): the press must reach the window before the pointer goes on.
xdotool mousemove $((x0 + 460)) $((y0 + 140)) sleep 0.1 mousedown 1 sleep 0.2
for step in 1 2 3 4 5; do
  xdotool mousemove $((x0 + 460 + 8 * step)) $((y0 + 140 + 6 * step)) sleep 0.05
done
xdotool sleep 0.1 mouseup 1
wait_for "the window to follow the drag" moved_to "$wid" $((x0 + 40)) $((y0 + 30))
echo "gui_smoke: the window moved with the drag to $X,$Y"
# The exit button, at (40, 360) and 200 x 40 in the menu.
xdotool mousemove $((X + 140)) $((Y + 380))
sleep 0.2  # the pointer thread sees the pointer over the button before the press
xdotool click 1
wait_for "the menu to close" no_window '^Ostrel Demo$'
wait_for "the cleaner" test ! -e "$work/tmp/install.exe"
echo "gui_smoke: the exit button closed the menu and the cleaner removed the copy"

# ---------------------------------------------------------- 2. the dialog ---
lay_out "$work/fixed"
wine "$(winpath "$work/fixed")\\install.exe" &
program=$!
wait_for "the drive dialog" has_window '^StudioOstrel_Install$'
wid="$(window_of '^StudioOstrel_Install$')"
geometry "$wid"
# The window is there before it is painted: its text is waited for.
dialog_has_text() {
  shoot
  dark="$(ink "$WIDTH" $((HEIGHT / 2)) "$X" "$Y")"
  awk "BEGIN { exit !($dark > 0.005) }"
}
wait_for "the drive dialog's text" dialog_has_text
echo "gui_smoke: the drive dialog shows its text (dark share $dark)"
wait_for "the dialog to be answered" answer_with_return "$wid" '^StudioOstrel_Install$'
wait "$program" || fail "the program answered by the dialog ended with $?"
program=""

# ------------------------------------------------------------- 3. the box ---
# The same box on a Japanese Windows and on one set to English: its text
# reaches the system as UTF-16 whatever the code page, so the two show the
# same pixels (with the ANSI functions, code page 1252 shows other glyphs).
lay_out "$build/cdrom"
rm "$build/cdrom/install.dat"
# Whether the window's pixels have text and no longer change.
settled() {
  import -window root "$work/before.png"
  sleep 0.2
  shoot
  [ "$(compare -metric AE "$work/before.png" "$work/screen.png" null: 2>&1)" = 0 ] || return 1
  dark="$(ink "$WIDTH" "$HEIGHT" "$X" "$Y")"
  awk "BEGIN { exit !($dark > 0.005) }"
}
# Shows the box under locale $1, keeps its pixels in $2 and answers it.
box_in() {
  LC_ALL="$1" wine 'D:\install.exe' &
  program=$!
  wait_for "the warning box ($1)" has_window '^Ostrel_Install$'
  wid="$(window_of '^Ostrel_Install$')"
  geometry "$wid"
  wait_for "the warning box's text ($1)" settled
  convert "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$2"
  echo "gui_smoke: the warning box in $1 shows its text (dark share $dark)"
  wait_for "the box to be answered ($1)" answer_with_return "$wid" '^Ostrel_Install$'
}
box_in ja_JP.UTF-8 "$work/box-ja.png"
box_in en_US.UTF-8 "$work/box-en.png"
differ="$(compare -metric AE "$work/box-ja.png" "$work/box-en.png" null: 2>&1 || true)"
if [ "$differ" != 0 ]; then
  cp "$work/box-ja.png" "$build/gui_smoke_box_ja.png"
  cp "$work/box-en.png" "$build/gui_smoke_box_en.png"
  fail "the box differs between code page 932 and 1252 in $differ pixels (see $build/gui_smoke_box_*.png)"
fi
echo "gui_smoke: the warning box shows the same pixels on code pages 932 and 1252"
echo "gui_smoke: passed"
