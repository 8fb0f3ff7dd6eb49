#!/usr/bin/env bash
# Clears in the current colour: tmux fills an erase of the line or of characters with the
# background in use, so the program erases runs of blanks there (TERM=tmux-256color) and writes
# spaces where the terminal is not known to (TERM=screen-256color); both show the same cells to
# the eye (an erased blank keeps its background and reverse video; its foreground is not seen).
set -u

source "$(dirname "$0")/lib/session.sh" "$@"
infocmp tmux-256color >/dev/null 2>&1 || { echo "no terminfo entry for tmux-256color: skipped"; exit 77; }

# tmux itself: a blue background erased to the end of the line, a red one over five characters.
keep_server
tmx new-session -d -s e2e -x 80 -y 25 \
  "printf '\\033[44mAB\\033[K\\033[0m\\033[80G|\\r\\n\\033[41mCD\\033[5X\\033[0m\\033[8G|\\r\\n'; exec sleep 600"
sleep 0.5
erased=$(tmx capture-pane -e -N -p -t e2e | head -2 | sed 's/\x1b\[[0-9;]*m$//')
expected=$(printf '\033[44mAB%77s\033[49m|\n\033[41mCD     \033[49m|' "")
[ "$erased" = "$expected" ] || fail "tmux did not erase in the background colour: $(printf '%s' "$erased" | cat -v)"
tmx kill-session -t e2e

mkdir -p "$work/home" "$work/disk/SUB1" "$work/disk/SUB2/DEEP"
printf 'BIGDISK\n' >"$work/disk/.vexa-label"
for i in $(seq -w 1 30); do echo x >"$work/disk/F$i.TXT"; echo yy >"$work/disk/SUB1/G$i.DAT"; done
echo z >"$work/disk/SUB2/DEEP/H.BAS"

# Waits until the pane stays the same for 0.15 s.
settle() {
  local before now i
  before=$(tmx capture-pane -e -p -t e2e)
  for ((i = 0; i < 60; i++)); do
    sleep 0.15
    now=$(tmx capture-pane -e -p -t e2e)
    [ "$now" = "$before" ] && return 0
    before=$now
  done
  return 1
}
# seen FILE: the pane's cells with their colours into FILE, its text into FILE.text.
seen() {
  tmx capture-pane -e -N -p -t e2e >"$1"
  pane >"$1.text"
}
# run TERM PROFILE: the screens of the main menu, the configuration, the browser after its keys
# and the exit question, captured with their colours into $work/TERM.PROFILE.*; the bytes sent to
# $work/TERM.PROFILE.bytes.
run() {
  local out=$work/$1.$2 step
  rm -f "$out".* "$out".*.text
  start_program "$work/home" TERM="$1" HOME="$work/home" VEXA_DRIVES="B=$work/disk;C=$work/home" VEXA_LIMITS="$2"
  wait_for 100 pane_shows "Your choice" || fail "$1, $2: the main menu never appeared"
  tmx pipe-pane -t e2e -O "cat >>'$out.bytes'"
  keys 2
  wait_for 50 pane_shows "BIGDISK    ]" || fail "$1, $2: cataloguing the disk did not finish"
  settle
  seen "$out.main"
  for step in 9:config Escape:- 6:browser Down:down NPage:pgdn End:end Escape:- 0:exit Escape:-; do
    keys "${step%%:*}"
    settle || fail "$1, $2: the screen did not settle after ${step%%:*}"
    [ "${step#*:}" = - ] || seen "$out.${step#*:}"
  done
  grep -q "Configure Vexa" "$out.config.text" || fail "$1, $2: no configuration screen"
  grep -q "Line=" "$out.end.text" || fail "$1, $2: no browser"
  grep -q "Exit Program" "$out.exit.text" || fail "$1, $2: no exit question"
  tmx kill-session -t e2e
}

for profile in classic large; do
  run tmux-256color "$profile"
  run screen-256color "$profile"
  # The free space of the disk, read by each run at its own moment, is left out.
  for screen in main config browser down pgdn end exit; do
    for term in tmux-256color screen-256color; do
      sed -E 's/(FREE [^0-9]*)[0-9]+ K/\1N K/' "$work/$term.$profile.$screen" >"$work/$term.$screen"
    done
    differ=$(python3 "$(dirname "$0")/lib/seen_cells.py" "$work/tmux-256color.$screen" "$work/screen-256color.$screen") ||
      fail "$profile, $screen: the screens differ between the terminals: $differ"
  done
  # Erases of characters where tmux fills them with the colour; none where the terminal might not.
  grep -qE $'\e\\[[0-9]+X' "$work/tmux-256color.$profile.bytes" || fail "$profile: tmux-256color never erased a run of blanks"
  grep -qE $'\e\\[[0-9]*[XK]' "$work/screen-256color.$profile.bytes" && fail "$profile: screen-256color was sent an erase"
done
echo PASS
