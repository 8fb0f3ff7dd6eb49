#!/usr/bin/env bash
# Makes the README's screenshots from the real program as a first run shows it: it runs vexa in
# a private tmux server at 80x25 with no settings (so in the monochrome colour set), catalogues a
# small generated disk through the menu keys (main-menu.png), adds a comment in the browser
# (browser.png), then picks colour set 1 with choice 9, item 6 (main-menu-colour.png), and
# renders each captured screen to a PNG (tools/pane_to_png.py).
#
# Usage: tools/screenshots.sh [path/to/vexa] [output directory]
#        (defaults: build/vexa and docs/; build the program first with `make`)
# Needs the Debian packages tmux, python3-pil and fonts-dejavu-core; it installs nothing.
# KEEP_WORK=1 keeps the scratch directory (the generated disk and the raw captures).
set -u

here=$(cd "$(dirname "$0")" && pwd)
program=${1:-$here/../build/vexa}
output=${2:-$here/../docs}
font=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
python=/usr/bin/python3
[ -x "$python" ] || python=python3

missing=""
command -v tmux >/dev/null 2>&1 || missing="$missing tmux"
"$python" -c 'import PIL' >/dev/null 2>&1 || missing="$missing python3-pil"
[ -f "$font" ] || missing="$missing fonts-dejavu-core"
if [ -n "$missing" ]; then
  echo "screenshots.sh needs the Debian packages:$missing"
  echo "Run: sudo apt-get install$missing"
  exit 1
fi
[ -x "$program" ] || { echo "no program at $program: run make first, or name it"; exit 1; }
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
mkdir -p "$output" || exit 1
output=$(cd "$output" && pwd)

export LANG=C.UTF-8 LC_ALL=C.UTF-8
work=$(mktemp -d)
socket="vexa-shots-$$"
export TMUX_TMPDIR="$work"
unset TMUX
cleanup() {
  tmux -L "$socket" kill-server >/dev/null 2>&1
  if [ -n "${KEEP_WORK:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

tmx() { tmux -u -L "$socket" "$@"; }
pane() { tmx capture-pane -p -t shots; }
pane_shows() { pane | grep -qF -- "$1"; }
# Polls until the screen shows the text, for at most ten seconds.
wait_for() {
  for _ in $(seq 100); do
    pane_shows "$1" && return 0
    sleep 0.1
  done
  echo "the screen never showed '$1'; it shows:"
  pane
  return 1
}
keys() {
  tmx send-keys -t shots "$@"
  sleep 0.3
}
# Captures the screen with its colours and renders it as output/NAME.png.
shoot() {
  local name=$1 cursor
  sleep 0.5
  tmx capture-pane -e -p -N -t shots >"$work/$name.txt"
  cursor=$(tmx display-message -p -t shots '#{cursor_flag} #{cursor_x},#{cursor_y}')
  if [ "${cursor%% *}" = 1 ]; then cursor="--cursor ${cursor#* }"; else cursor=""; fi
  # shellcheck disable=SC2086
  "$python" "$here/pane_to_png.py" "$work/$name.txt" "$output/$name.png" --font "$font" $cursor &&
    echo "made $output/$name.png"
}

# The disk: a small tree with a volume label, fixed sizes and dates.
disk="$work/disk"
mkdir -p "$disk/LETTERS" "$disk/PHOTOS/1988" "$disk/PROJECTS/vexa"
printf 'HOLIDAY 88\n' >"$disk/.vexa-label"
make_file() {  # path, size in bytes, date
  truncate -s "$2" "$disk/$1"
  touch -d "$3" "$disk/$1"
}
make_file "README.TXT" 1840 "1988-07-10 09:12"
make_file "Holiday plans.txt" 5321 "1988-06-02 18:40"
make_file "LETTERS/AUNTMAY.TXT" 2210 "1988-05-14 10:05"
make_file "LETTERS/BANK.TXT" 980 "1988-04-30 16:20"
make_file "PHOTOS/BEACH.JPG" 482133 "1988-07-03 11:30"
make_file "PHOTOS/HARBOUR.JPG" 391876 "1988-07-04 19:02"
make_file "PHOTOS/1988/SUNSET.JPG" 455310 "1988-07-05 21:15"
make_file "PHOTOS/1988/Market day.jpg" 512004 "1988-07-06 08:45"
make_file "PROJECTS/BUDGET.WKS" 12800 "1988-03-21 14:00"
make_file "PROJECTS/vexa/NOTES.DOC" 7168 "1988-07-09 22:30"
make_file "PROJECTS/vexa/MENU.PAS" 24576 "1988-07-08 20:10"
find "$disk" -type d -exec touch -d "1988-07-10 09:30" {} +

# Drive C holds the start-up directory; no VEXA.CFG there or in the settings directory.
mkdir -p "$work/c" "$work/home"

printf 'set -g default-terminal screen\n' >"$work/tmux.conf"
tmx -f "$work/tmux.conf" new-session -d -s shots -x 80 -y 25 -c "$work/c" \
  env -u NO_COLOR HOME="$work/home" XDG_CONFIG_HOME="$work/config" VEXA_DRIVES="B=$disk;C=$work/c" \
  VEXA_LPT1="$work/lpt1.txt" \
  sh -c '"$0"; exec sleep 600' "$program" || { echo "tmux could not start the program"; exit 1; }

wait_for "Your choice" || exit 1
keys 2
wait_for "total volumes [   1]" || exit 1
shoot main-menu

status=0
keys 6
if wait_for "EDIT COMMENTS" >/dev/null; then
  # The browser drops keys typed ahead, so each key goes on its own.
  keys E
  keys -l "Summer holiday: photos and letters"
  keys Enter
  for _ in $(seq 7); do keys Down; done
  keys E
  keys -l "Best picture of the trip"
  keys Enter
  shoot browser
  keys Escape
else
  echo "menu choice 6 does not open the browser in this program: browser.png was not made."
  echo "Run tools/screenshots.sh again once it does."
  status=2
fi

# The main menu in colour: choice 9, item 6 (the monochrome set 3 becomes set 1), ESC.
keys 9
if wait_for "Print Device" >/dev/null; then
  keys 6
  keys Escape
  wait_for "Your choice" >/dev/null && shoot main-menu-colour
else
  echo "choice 9 does not open the configuration screen: main-menu-colour.png was not made."
  status=2
fi

# Leave without saving anything.
keys 0
pane_shows "Press Y to save" && keys N
exit "$status"
