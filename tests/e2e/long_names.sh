#!/usr/bin/env bash
# Long names in a real terminal: catalogue a disk with long and non-ASCII names and a 5 GiB
# sparse file, find the letter by its long name (search kind 3), show it with I, see the true
# size; then comment the letter, add one that sorts before it, update: the comment stays.
set -u

source "$(dirname "$0")/lib/session.sh" "$@"

disk="$work/disk"
mkdir -p "$disk/Documents/Old Letters" "$work/home"
echo DATA >"$disk/.vexa-label"
echo dear >"$disk/Letter to Grandma.docx"
echo menu >"$disk/Documents/Café Menü.txt"
truncate -s 5G "$disk/video.mkv" 2>/dev/null || { echo "no sparse files here: skipped"; exit 77; }

start_program "$work/home" HOME="$work/home" VEXA_DRIVES="B=$disk;C=$work/home"
wait_for 100 pane_shows "Your choice" || fail "the main menu never appeared"
keys 2
wait_for 50 pane_shows "total volumes [   1]" || fail "cataloguing the disk did not finish"

keys 6
wait_for 30 pane_shows "[ EDIT COMMENTS ]" || fail "the browser did not open"
pane_shows "VIDEO.MKV      5368709120" || fail "the size column does not show the true size"
pane_shows "CAF__M~1.TXT" || fail "the non-ASCII name has no short name"
keys S
wait_for 30 pane_shows "3) Long names" || fail "the search box does not offer long names"
keys 3
keys '*GRANDMA*' Enter
wait_for 30 pane_shows "Line=   2/   6" || fail "search kind 3 did not find the letter"
keys I
wait_for 30 pane_shows "Letter to Grandma.docx" || fail "I does not show the long name"
keys Down
keys I
wait_for 30 pane_shows "video.mkv" || fail "I does not show the next entry's long name"
keys End
wait_for 30 pane_shows "Sort [U]" || fail "the next key did not put the help line back"
keys I
wait_for 30 pane_shows "Old Letters  (Documents/Old Letters)" || fail "I does not show a directory's path"

# A comment on LETTER~1.DOC, then a letter that sorts before it: after the update the comment
# is still on the grandmother's letter, which keeps its short name.
keys Home
keys Down
keys E
keys "for Grandma" Enter
keys Escape
wait_for 30 pane_shows "Your choice" || fail "back at the menu"
echo hello >"$disk/Letter to Aunt.docx"
keys 2
wait_for 50 pane_shows "Update? (Y/N)" || fail "the update question did not come"
keys Y
wait_for 50 pane_shows "total files [   6]" || fail "the update did not finish"
keys 6
wait_for 30 pane_shows "[ EDIT COMMENTS ]" || fail "the browser did not open again"
pane_shows "LETTER~1.DOC          5  " || fail "the grandmother's letter lost its short name"
pane | grep -q "LETTER~1.DOC .*for Grandma" || fail "the comment left the grandmother's letter"
pane | grep -q "LETTER~2.DOC .*for Grandma" && fail "the comment moved to the aunt's letter"
keys Escape
keys 0
wait_for 30 pane_shows "Save" || fail "the exit question did not come"
keys N
wait_for 50 ended || fail "the program did not end"
echo PASS
