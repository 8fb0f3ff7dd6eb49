#!/usr/bin/env bash
# The benchmark run behind `make bench`: each figure measured beside a reference doing the same
# work (du, find, reading and writing the same bytes, less), taking turns in the same run.
# Usage: bench/run.sh BUILD_DIR   (a Release build with VEXA_BENCH=ON and target bench_tools).
# A figure that misses its target is measured once more; missed twice, the run exits with 1.
# VEXA_BENCH_RUNS sets the repetitions of each timed pair (default 30); VEXA_BENCH_PAIR_RUNS those
# of the in-process load and save pairs, whose syncs wait on a disk shared with others (default 100).
set -u

build=${1:?usage: run.sh BUILD_DIR}
build=$(cd "$build" && pwd)
tools=$build/bench
vexa=$build/vexa
for program in "$vexa" "$tools/vexa_bench" "$tools/vexa_probe" "$tools/pty_probe" "$tools/run_timer"; do
  [ -x "$program" ] || { echo "run.sh: $program is missing: build the target bench_tools first" >&2; exit 1; }
done

export LC_ALL=C
work=$(mktemp -d "${TMPDIR:-/tmp}/vexa-bench-run-XXXXXX")
tmux_socket=vexa-bench-$$
trap 'tmux -L "$tmux_socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
runs=${VEXA_BENCH_RUNS:-30}
pair_runs=${VEXA_BENCH_PAIR_RUNS:-100}

# ---- The table and its helpers ------------------------------------------------------------------
# A row: figure, measured (min / median), reference (min / median), ratio, target, result.
rows=()
notes=()  # lines printed under the table
missed=0
# The table is Markdown, so that it can stand in the README as printed.
row_format='| %-42s | %-19s | %-27s | %-11s | %-10s | %-12s |'
row() { rows+=("$(printf "$row_format" "$@")"); }
section() { printf '\n== %s\n' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
within() { awk -v v="$1" -v limit="$2" 'BEGIN { exit !(v <= limit) }'; }
minmed() { printf '%s / %s %s' "$1" "$2" "$3"; }  # minmed MIN MEDIAN UNIT
# A timed pair's figure, as check reads it: FIGURE, the measured and reference min / median in ms,
# the words naming the reference, and the ratio of the medians.
timed_pair() {  # timed_pair FIGURE MIN MEDIAN REFERENCE_MIN REFERENCE_MEDIAN REFERENCE_WORDS
  figure=$1 measured=$(minmed "$2" "$3" ms) reference=$(minmed "$4" "$5" "ms $6") value=$(ratio "$3" "$5")
}

# check FUNCTION LIMIT TARGET_TEXT: runs the measurement FUNCTION, which sets `figure`,
# `measured`, `reference` and `value` (the number held against LIMIT: a ratio of medians, or
# the figure itself, when it sets `absolute` to 1 or gives no reference), and makes its row; a miss is measured once more, and a second miss counts.
check() {
  local measure=$1 limit=$2 target=$3 result=met
  again=0 absolute=0
  "$measure" || exit 1
  if ! within "$value" "$limit"; then
    echo "  missed ($figure: $value, target $target): measured once more"
    again=1
    "$measure" || exit 1
    if within "$value" "$limit"; then result="met (2nd run)"; else result="MISSED twice"; missed=$((missed + 1)); fi
  fi
  local shown=""
  [ -n "$reference" ] && [ "$absolute" = 0 ] && shown="${value}x"
  row "$figure" "$measured" "$reference" "$shown" "$target" "$result"
}

# Times commands (one per argument, a command line each) taking turns run by run with
# run_timer: one line "MIN MEDIAN" in milliseconds per command.
times_ms() {
  local -a line=() words
  local command
  for command in "$@"; do
    eval "words=($command)"  # the command line's words, its quotes taken as a shell does
    [ "${#line[@]}" -gt 0 ] && line+=(":::")
    line+=("${words[@]}")
  done
  "$tools/run_timer" "$runs" 5 "${line[@]}" |
    sed -E 's/^median_us=([0-9]+) min_us=([0-9]+).*/\2 \1/' | awk '{ printf "%.2f %.2f\n", $1 / 1000, $2 / 1000 }'
}

# Instructions run by one command as counted by callgrind, in millions.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/Collected :/ { printf "%.2f", $NF / 1e6 }'
}

echo "Vexa benchmarks on $(uname -srm), $(nproc) CPUs, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)"
echo "Each pair timed taking turns in this run: min / median of $runs runs after 5 warm-up runs;"
echo "the in-process load and save pairs: $pair_runs runs each, the save and its reference in turn first,"
echo "each timed from a file system with nothing left to write (syncfs, untimed);"
echo "ratios are of the medians. Load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)."

# ---- The data: a disk tree and a full catalogue saved by the real save code -----------------
disk=$work/disk
catalog_root=$work/c
mkdir -p "$disk" "$catalog_root" "$work/empty"
"$tools/vexa_probe" tree "$disk" 50 3900 || exit 1
"$tools/vexa_probe" generate "$catalog_root" || exit 1
printf 'C:\\CATALOG\r\nFULL\r\nB\r\nY\r\n2\r\n3\r\n' >"$catalog_root/VEXA.CFG"  # load FULL at start-up
# The same catalogue with an extra on every entry, and so a full companion file FULL.LFN.
companion_root=$work/c-lfn
mkdir -p "$companion_root"
"$tools/vexa_probe" generate "$companion_root" extras || exit 1
data=$catalog_root/CATALOG/FULL.DAT
entries=$(find "$disk" -mindepth 1 | wc -l)
directories=$(find "$disk" -mindepth 1 -type d | wc -l)
files=$((entries - directories))

# ---- In process: Google Benchmark (sort, and the companion's load and save) ------------------
section "In process (Google Benchmark, 5 repetitions)"
"$tools/vexa_bench" --benchmark_repetitions=5 --benchmark_out="$work/bench.csv" --benchmark_out_format=csv \
  2>/dev/null | grep -E '^(BM_.*_median|-|Benchmark)'
# bench_ms NAME [CSV]: "MIN MEDIAN" of one benchmark over its repetitions, in milliseconds.
bench_ms() {
  awk -F, -v name="\"$1\"" -v median="\"$1_median\"" '
    function ms(t, unit) { gsub(/"/, "", unit); return unit == "ns" ? t / 1e6 : unit == "us" ? t / 1e3 : unit == "s" ? t * 1e3 : t }
    $1 == name { v = ms($3, $5); if (min == "" || v < min) min = v }
    $1 == median { med = ms($3, $5) }
    END { printf "%.3f %.3f\n", min, med }' "${2:-$work/bench.csv}"
}
# measure_gbench KIND: a figure of the run above, or of a new run of its benchmarks when
# measured again: "sort:KEY" (the time itself), or "pair:WHAT:WITH:WITHOUT" (their ratio).
measure_gbench() {
  local kind=$1 what with without filter
  if [ "$again" = 1 ]; then
    case $kind in sort:*) filter="BM_SortCatalog" ;; *) filter="BM_(Load|Save)Catalog" ;; esac
    "$tools/vexa_bench" --benchmark_repetitions=5 --benchmark_filter="$filter" --benchmark_out="$work/bench.csv" \
      --benchmark_out_format=csv >/dev/null 2>&1 || return 1
  fi
  if [ "${kind%%:*}" = sort ]; then
    read -r sort_min sort_med < <(bench_ms "BM_SortCatalog/${kind#sort:}")
    figure="Sort by ${kind#sort:} (4000 entries)"
    measured=$(minmed "$sort_min" "$sort_med" ms)
    reference=""
    value=$sort_med
    return 0
  fi
  IFS=: read -r _ what with without <<<"$kind"
  read -r with_min with_med < <(bench_ms "$with")
  read -r without_min without_med < <(bench_ms "$without")
  timed_pair "$what, with companion" "$with_min" "$with_med" "$without_min" "$without_med" "without"
}
for key in Filename FileSize Date VolFilename; do
  measure_sort() { measure_gbench "sort:$key"; }
  check measure_sort 10 "< 10 ms"
done
# The update of a volume of 1,550 entries between two others, a comment on every entry (read
# before a figure measured again reruns the benchmarks into the same file).
for how in ByHostName By83Name; do
  read -r update_min update_med < <(bench_ms "BM_UpdateCommentedVolume/$how")
  row "Update, 1,550 entries commented, ${how#By}" "$(minmed "$update_min" "$update_med" ms)" "" "" "" ""
done
for pair in "Load:BM_LoadCatalog/WithCompanion:BM_LoadCatalog/Classic" \
  "Save with fsyncs:BM_SaveCatalog/SyncedWithCompanion:BM_SaveCatalog/Synced" \
  "Save without fsyncs:BM_SaveCatalog/UnsyncedWithCompanion:BM_SaveCatalog/Unsynced"; do
  measure_companion() { measure_gbench "pair:$pair"; }
  check measure_companion 1.5 "<= 1.5x"
done

# ---- The walk as a process, beside du and find -------------------------------------------------
section "Cataloguing a disk of $files files in $directories directories, each a process"
du -s "$disk" >/dev/null && find "$disk" -printf '%s %T@ %p\n' >/dev/null  # warm the caches
measure_walk() {
  mapfile -t walk_times < <(times_ms "du -s $disk" "$tools/vexa_probe walk $disk" \
    "find $disk -printf '%s %T@ %p\\n'" "$tools/vexa_probe noop")
  [ "${#walk_times[@]}" -eq 4 ] || return 1
  read -r du_min du_med <<<"${walk_times[0]}"
  read -r walk_min walk_med <<<"${walk_times[1]}"
  read -r find_min find_med <<<"${walk_times[2]}"
  read -r noop_min noop_med <<<"${walk_times[3]}"
  printf '  du -s %s / %s ms, vexa_probe walk %s / %s ms, find -printf %s / %s ms, vexa_probe noop %s / %s ms\n' \
    "$du_min" "$du_med" "$walk_min" "$walk_med" "$find_min" "$find_med" "$noop_min" "$noop_med"
  timed_pair "The walk (vexa_probe walk) / du -s" "$walk_min" "$walk_med" "$du_min" "$du_med" "du -s"
}
check measure_walk 1.3 "<= 1.3x"
row "  the same / find -printf" "" "$(minmed "$find_min" "$find_med" "ms find")" "$(ratio "$walk_med" "$find_med")x" "" ""
row "  the probe's start and exit alone" "$(minmed "$noop_min" "$noop_med" ms)" "" "" "" ""

if command -v valgrind >/dev/null 2>&1; then
  measure_instructions() {
    walk_ir=$(instructions "$tools/vexa_probe" walk "$disk")
    du_ir=$(instructions du -s "$disk")
    noop_ir=$(instructions "$tools/vexa_probe" noop)
    figure="The walk's instructions / du -s's"
    measured="$walk_ir M"
    reference="$du_ir M du -s"
    value=$(ratio "$walk_ir" "$du_ir")
  }
  check measure_instructions 3 "<= 3x"
  row "  the probe's start and exit alone" "$noop_ir M" "" "" "" ""
else
  echo "  valgrind is not installed (and perf cannot count here): the instructions are not counted"
fi

# The stat-family calls and directory reads of one run of a command, with the paths of its
# descriptors (strace -y), into a file.
trace_calls() {  # trace_calls OUT COMMAND...
  local out=$1
  shift
  strace -f -y -e trace=newfstatat,fstatat64,statx,stat,lstat,fstat,getdents64,getdents -o "$out" "$@" \
    >/dev/null 2>&1 || { echo "run.sh: strace failed on: $*" >&2; exit 1; }
}
# For a trace: stat calls, directory reads, files of the disk looked at exactly once, and the
# most often any file was looked at.
trace_figures() {  # trace_figures TRACE
  sed -nE 's/^[0-9]+ +[a-z0-9]*stat[a-z0-9]*\((AT_FDCWD|[0-9]+)<([^>]*)>, "([^"]*)".*/\2|\3/p' "$1" |
    awk -F'|' '{ print ($2 ~ /^\//) ? $2 : ($2 == "" ? $1 : $1 "/" $2) }' >"$work/paths"
  local stats reads
  stats=$(wc -l <"$work/paths")
  reads=$(grep -cE '^[0-9]+ +getdents' "$1")
  find "$disk" -type f | awk -v stats="$stats" -v reads="$reads" 'NR == FNR { n[$0]++; next }
    { c = n[$0] + 0; if (c == 1) once++; if (c > most) most = c }
    END { print stats, reads, once + 0, most + 0 }' "$work/paths" -
}
if command -v strace >/dev/null 2>&1; then
  trace_calls "$work/walk.trace" "$tools/vexa_probe" walk "$disk"
  read -r _ walk_reads walk_once walk_most < <(trace_figures "$work/walk.trace")
  trace_calls "$work/du.trace" du -s "$disk"
  read -r _ du_reads _ _ < <(trace_figures "$work/du.trace")
  if [ "$walk_most" -le 1 ]; then result=met; else result=MISSED; missed=$((missed + 1)); fi
  row "The walk: stats of each file (strace)" "$walk_most (all $walk_once once)" "" "" "at most 1" "$result"
  if [ "$walk_reads" -le "$((2 * (directories + 1)))" ]; then result=met; else result=MISSED; missed=$((missed + 1)); fi
  row "The walk: getdents calls (strace)" "$walk_reads" "$du_reads du -s" "" "2 a dir" "$result"
else
  echo "  strace is not installed: system calls not counted"
fi

# ---- Load and save in process, beside reading and writing the same bytes -----------------------
section "Load and save of the full catalogue with a comment on every entry, in process"
measure_pairs() {
  "$tools/vexa_probe" pairs "$catalog_root" "$pair_runs" >"$work/pairs.txt" || return 1
  sed 's/^/  /' "$work/pairs.txt"
  read -r load_min load_med < <(awk '/^load / { sub(/min_ms=/, "", $2); sub(/median_ms=/, "", $3); print $2, $3 }' "$work/pairs.txt")
  read -r read_min read_med < <(awk '/^read / { sub(/min_ms=/, "", $2); sub(/median_ms=/, "", $3); print $2, $3 }' "$work/pairs.txt")
  read -r save_min save_med < <(awk '/^save / { sub(/min_ms=/, "", $2); sub(/median_ms=/, "", $3); print $2, $3 }' "$work/pairs.txt")
  read -r write_min write_med < <(awk '/^write / { sub(/min_ms=/, "", $2); sub(/median_ms=/, "", $3); print $2, $3 }' "$work/pairs.txt")
  read -r unpaired_min unpaired_med < <(awk '/^write_unpaired / { sub(/min_ms=/, "", $2); sub(/median_ms=/, "", $3); print $2, $3 }' "$work/pairs.txt")
}
measure_load() {
  measure_pairs || return 1
  timed_pair "Load / reading the same bytes" "$load_min" "$load_med" "$read_min" "$read_med" "read"
}
measure_save() {
  measure_pairs || return 1
  # The reference replaces the same two files with the durable steps any crash-safe save of a
  # pair needs: both synced, a note of the renames synced, the directory synced before and after.
  timed_pair "Save / replacing the same bytes crash-safely" "$save_min" "$save_med" "$write_min" "$write_med" "replace"
}
check measure_load 10 "<= 10x"
check measure_save 1.3 "<= 1.3x"
row "  the same / each file synced and renamed alone" "" "$(minmed "$unpaired_min" "$unpaired_med" "ms write")" "$(ratio "$save_med" "$unpaired_med")x" "" ""
measure_load_process() {
  mapfile -t load_times < <(times_ms "$tools/vexa_probe load $companion_root" "$tools/vexa_probe load $catalog_root")
  [ "${#load_times[@]}" -eq 2 ] || return 1
  read -r with_min with_med <<<"${load_times[0]}"
  read -r without_min without_med <<<"${load_times[1]}"
  timed_pair "Load as a process, with companion" "$with_min" "$with_med" "$without_min" "$without_med" "without"
}
check measure_load_process 1.5 "<= 1.5x"

# Memory per entry of the catalogue loaded: what the allocator holds for it (the store's own
# tables and pools among it), and the peak resident set's growth over the load (file bytes included).
for which in "$catalog_root:without companion" "$companion_root:with companion"; do
  IFS=: read -r root what <<<"$which"
  read -r held store peak < <("$tools/vexa_probe" memory "$root" |
    sed -E 's/.*held_bytes_per_entry=([0-9.]+) store_bytes_per_entry=([0-9.]+) peak_rss_bytes_per_entry=([0-9.]+)/\1 \2 \3/')
  result=met
  within "$held" 150 || { result=MISSED; missed=$((missed + 1)); }
  row "Memory per entry loaded, $what" "$held B (store $store B)" "" "" "< 150 B" "$result"
  row "  peak RSS growth per entry over the load" "$peak B" "" "" "" ""
done
notes+=("Memory per entry: held is what the allocator holds once the catalogue is loaded and its records copied out of the data file's mapping; the peak resident set also counts the data file's pages while the load maps them (the kernel's cache of the file, there with or without the mapping), so it holds the file and the records' copies at once.")

# ---- vexa find as a process --------------------------------------------------------------------
section "vexa find over the full catalogue (4000 entries), a process each time"
"$vexa" export --catalog "$data" --format csv >"$work/full.csv" || { echo "run.sh: vexa export failed" >&2; exit 1; }
measure_find() {
  mapfile -t find_times < <(times_ms "$vexa find --catalog $data README" "$vexa find --catalog $data --comments ENTRY" \
    "grep -c README $work/full.csv")
  [ "${#find_times[@]}" -eq 3 ] || return 1
  read -r few_min few_med <<<"${find_times[0]}"
  read -r all_min all_med <<<"${find_times[1]}"
  read -r grep_min grep_med <<<"${find_times[2]}"
}
measure_find_few() {
  measure_find || return 1
  figure="vexa find, a few of 4000 entries"
  measured=$(minmed "$few_min" "$few_med" ms)
  reference=$(minmed "$grep_min" "$grep_med" "ms grep -c")
  value=$few_med absolute=1
}
measure_find_all() {
  measure_find || return 1
  figure="vexa find, all 4000 entries"
  measured=$(minmed "$all_min" "$all_med" ms)
  reference=$(minmed "$grep_min" "$grep_med" "ms grep -c")
  value=$all_med absolute=1
}
check measure_find_few 10 "< 10 ms"
check measure_find_all 10 "< 10 ms"

# ---- Bytes per key, through a pty and through tmux -----------------------------------------------
# The browser on the full catalogue shows 22 lines with the cursor on the first: Downs on lines
# 1 to 22 move the bar, later ones scroll; Ups from the last line scroll back.
key_steps=(open "6" "EDIT COMMENTS")
add_keys() {  # add_keys LABEL KEY COUNT
  local i
  for ((i = 0; i < $3; i++)); do key_steps+=("$1" "{$2}" ""); done
}
add_keys Down Down 5
add_keys skip Down 16 # to line 22, the last on the screen
add_keys Down-scroll Down 5
add_keys Up Up 5
add_keys skip Up 16 # to the top line of the screen
add_keys Up-scroll Up 5
add_keys PgDn PgDn 3
add_keys PgUp PgUp 3
add_keys End End 1
add_keys Home Home 1
kinds="Down Down-scroll Up Up-scroll PgDn PgUp End Home"
full_env=(--cwd "$catalog_root" --env "HOME=$catalog_root" --env "VEXA_DRIVES=C=$catalog_root;B=$disk")

# Bytes per key through pty_probe: one line "LABEL BYTES MS" per step into FILE.
keys_in_pty() {  # keys_in_pty TERM FILE
  local -a steps=() i
  for ((i = 0; i < ${#key_steps[@]}; i += 3)); do
    steps+=(--step "${key_steps[i]}" "${key_steps[i + 1]}" "${key_steps[i + 2]}")
  done
  "$tools/pty_probe" --term "$1" "${full_env[@]}" --expect "Your choice" "${steps[@]}" --exit "{Esc}0" -- "$vexa" |
    awk '/ bytes=/ { b = $2; m = $3; sub(/bytes=/, "", b); sub(/ms=/, "", m); print $1, b, m }' >"$2"
  [ -s "$2" ]
}
# Bytes per key through a tmux server of our own (pipe-pane), TERM=tmux-256color inside; ROOT
# holds the catalogue the browser shows (the full one by default).
keys_in_tmux() {  # keys_in_tmux FILE [ROOT]
  local out=$work/tmux.bytes i label key size before text bound root=${2:-$catalog_root}
  : >"$out"
  : >"$1"
  tmux -L "$tmux_socket" -f /dev/null new-session -d -x 80 -y 25 \
    "cd '$root' && exec env TERM=tmux-256color HOME='$root' 'VEXA_DRIVES=C=$root;B=$disk' '$vexa'" ||
    return 1
  tmux -L "$tmux_socket" pipe-pane -O "cat >>'$out'"
  wait_for_text "Your choice" || return 1
  tmux -L "$tmux_socket" capture-pane -p -e -N >"$work/screen.now"
  for ((i = 0; i < ${#key_steps[@]}; i += 3)); do
    label=${key_steps[i]} key=${key_steps[i + 1]}
    key=${key//[\{\}]/}
    before=$(stat -c %s "$out")
    tmux -L "$tmux_socket" send-keys "$key"
    wait_quiet "$out" "$before"
    size=$(stat -c %s "$out")
    mv "$work/screen.now" "$work/screen.before"
    tmux -L "$tmux_socket" capture-pane -p -e -N >"$work/screen.now"
    read -r text bound _ < <("$tools/key_floor" "$work/screen.before" "$work/screen.now")
    echo "$label $((size - before)) - ${text#text=} ${bound#floor=}" >>"$1"
  done
  tmux -L "$tmux_socket" kill-server
}
wait_for_text() {
  local i
  for ((i = 0; i < 200; i++)); do
    tmux -L "$tmux_socket" capture-pane -p | grep -q "$1" && return 0
    sleep 0.02
  done
  echo "run.sh: tmux never showed \"$1\"" >&2
  return 1
}
# Waits for a file to grow past SIZE and then stay the same for 150 ms (1 s at most for the growth).
wait_quiet() {  # wait_quiet FILE SIZE
  local i last=$2 now quiet=0
  for ((i = 0; i < 200 && quiet < 15; i++)); do
    sleep 0.01
    now=$(stat -c %s "$1")
    if [ "$now" != "$last" ]; then last=$now quiet=0; elif [ "$now" != "$2" ] || [ "$i" -ge 100 ]; then quiet=$((quiet + 1)); fi
  done
}
# The median bytes of each key kind in FILE: lines "KIND MIN MEDIAN SAMPLES TEXT BOUND OVER",
# where keys taken through tmux also give the median text of the cells they changed, the median
# bound on their bytes (key_floor) and how many of them sent more than their own bound ("-" else).
key_medians() {
  local kind
  for kind in $kinds; do
    awk -v k="$kind" '$1 == k' "$1" | grep -q . || continue
    if awk -v k="$kind" '$1 == k && $5 == "" { plain = 1 } END { exit !plain }' "$1"; then
      printf '%s %s %s - - -\n' "$kind" "$(column_median "$1" "$kind" 2)" "$(awk -v k="$kind" '$1 == k' "$1" | wc -l)"
    else
      printf '%s %s %s %s %s %s\n' "$kind" "$(column_median "$1" "$kind" 2)" "$(awk -v k="$kind" '$1 == k' "$1" | wc -l)" \
        "$(column_median "$1" "$kind" 4 | cut -d' ' -f2)" "$(column_median "$1" "$kind" 5 | cut -d' ' -f2)" \
        "$(awk -v k="$kind" '$1 == k && $2 > $5 { n++ } END { print n + 0 }' "$1")"
    fi
  done
}
# The minimum and median of column COLUMN over the lines of KIND in FILE: "MIN MEDIAN".
column_median() {  # column_median FILE KIND COLUMN
  awk -v k="$2" -v c="$3" '$1 == k { print $c }' "$1" | sort -n |
    awk '{ v[NR] = $1 } END { printf "%d %d", v[1], (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}
section "Bytes the program sent per key in the browser on the full catalogue (80x25, UTF-8)"
keys_in_pty xterm-256color "$work/keys.xterm" || { echo "run.sh: pty_probe failed" >&2; exit 1; }
keys_in_pty tmux-256color "$work/keys.tmux-pty" || { echo "run.sh: pty_probe failed" >&2; exit 1; }
if command -v tmux >/dev/null 2>&1; then
  keys_in_tmux "$work/keys.tmux" || { echo "run.sh: the keys through tmux failed" >&2; exit 1; }
  through=("tmux:$work/keys.tmux" "pty, tmux-256color:$work/keys.tmux-pty" "pty, xterm-256color:$work/keys.xterm")
else
  echo "  tmux is not installed: the keys through tmux are taken from the pty with TERM=tmux-256color"
  through=("pty, tmux-256color:$work/keys.tmux-pty" "pty, xterm-256color:$work/keys.xterm")
fi
printf '  %-22s' "key (min / median)"; for kind in $kinds; do printf ' %11s' "$kind"; done; echo
for entry in "${through[@]}"; do
  key_medians "${entry#*:}" >"$work/medians"
  printf '  %-22s' "${entry%%:*}"
  for kind in $kinds; do printf ' %11s' "$(awk -v k="$kind" '$1 == k { print $2 "/" $3 }' "$work/medians")"; done
  echo
done
printf '  %-22s %s bytes\n' "open the browser" "$(awk '$1 == "open" { print $2 }' "${through[0]#*:}")"
# Key to screen through the pty (xterm-256color): no key of the browser waits a specified pause.
key_ms() { awk -v k="$1" '$1 == k { print $3 }' "$work/keys.xterm" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# The keys measured again the way the table's first takes them (through tmux when it is there).
measure_key_bytes() {
  if command -v tmux >/dev/null 2>&1; then keys_in_tmux "$work/keys.tmux"; else keys_in_pty tmux-256color "$work/keys.tmux-pty"; fi ||
    return 1
  key_medians "${through[0]#*:}" >"$work/medians"
}
# The three key targets read from MEDIANS (lines of key_medians), each missed one measured once
# more by MEASURE, which writes MEDIANS anew; each row is "Bytes per KIND LABEL". With "bound",
# each key of the kind must send no more than its own bound (key_floor), else at most the limit.
key_targets() {  # key_targets MEDIANS MEASURE LABEL [bound]
  local target key_kind limit kmin kmed ktext kbound kover result reference shown
  for target in "Down:160" "Down-scroll:260" "PgDn:1000"; do
    key_kind=${target%%:*} limit=${target#*:}
    key_read "$1"
    result=met
    if ! key_within "${4:-}"; then
      echo "  missed ($key_kind $3: $kmed bytes): measured once more"
      "$2" || exit 1
      key_read "$1"
      if key_within "${4:-}"; then result="met (2nd run)"; else result="MISSED twice"; missed=$((missed + 1)); fi
    fi
    reference="" shown="<= $limit"
    if [ "${4:-}" = bound ]; then reference="$kbound bound, $ktext text" shown="<= bound"; fi
    row "Bytes per $key_kind $3" "$kmin / $kmed bytes" "$reference" "" "$shown" "$result"
  done
}
key_read() { read -r _ kmin kmed _ ktext kbound kover < <(grep "^$key_kind " "$1"); }
key_within() { if [ "$1" = bound ]; then [ "$kover" = 0 ]; else within "$kmed" "$limit"; fi; }
key_medians "${through[0]#*:}" >"$work/medians"
# On the full catalogue a 40-character comment fills every row: the text of the cells a Down
# changes is itself above 160 bytes, so each key is held to its bound (text, one cursor move,
# a colour change per run of colour and one clear to the end of each changed row).
full_rule=""
[ "${through[0]%%:*}" = tmux ] && full_rule=bound
key_targets "$work/medians" measure_key_bytes "(${through[0]%%:*})" $full_rule
# The same keys on a catalogue as a disk gives it: the walk's disk catalogued by `vexa catalog`,
# no comments, so a row's text ends after its date and the rest of the row can be erased.
plain_root=$work/c-plain
mkdir -p "$plain_root/CATALOG"
printf 'C:\\CATALOG\r\nPLAIN\r\nB\r\nY\r\n2\r\n3\r\n' >"$plain_root/VEXA.CFG"
(cd "$plain_root" && env HOME="$plain_root" "VEXA_DRIVES=C=$plain_root;B=$disk" "$vexa" catalog --label PLAIN B: >/dev/null) ||
  exit 1
measure_plain_keys() {
  if command -v tmux >/dev/null 2>&1; then keys_in_tmux "$work/keys.plain" "$plain_root" || return 1; else return 1; fi
  key_medians "$work/keys.plain" >"$work/medians.plain"
}
if command -v tmux >/dev/null 2>&1; then
  measure_plain_keys || exit 1
  key_targets "$work/medians.plain" measure_plain_keys "(tmux), no comments"
  notes+=("Bytes per key, no comments: the walk's disk of $files files catalogued by vexa catalog (its entries carry no comment); the other key rows show the full catalogue, a 40-character comment on every entry.")
  [ -n "$full_rule" ] && notes+=("Bytes per key, full catalogue: each key is held to its own bound (key_floor, from the screens before and after it as tmux shows them): the text of the cells it changes, per changed row one cursor move, 8 bytes per run of colour and one clear to the end of the line, and a scroll where that is cheaper; the reference column gives the median bound and the median text. The text a Down changes there is about 160 bytes by itself.")
fi
for kind in Up Up-scroll PgUp End Home; do
  row "Bytes per $kind (${through[0]%%:*})" "$(awk -v k="$kind" '$1 == k { print $2 " / " $3 " bytes" }' "$work/medians")" "" "" "" ""
done
# The pauses the program makes on purpose are its behaviour, not a cost: none is in these keys.
for kind in Down Down-scroll PgDn Home; do
  row "Key to screen, $kind, median (pty)" "$(key_ms "$kind") ms" "" "" "" ""
done
notes+=("Key to screen: without the specified pauses (1 s after cataloguing, the 100 ms beep); no browser key above makes one.")

# ---- Start-up through a pty, beside less and printf ----------------------------------------------
section "Start-up through a pty: process start to the first screen drawn (TERM=xterm-256color)"
printf 'A small file for less to show.\nIts second line.\n' >"$work/small.txt"
startup_once() {  # startup_once OUT PTY_PROBE_ARGS...: the start's ms of one run, appended to OUT
  local out=$1
  shift
  "$tools/pty_probe" --term xterm-256color "$@" >"$work/startup.txt" || { cat "$work/startup.txt" >&2; return 1; }
  awk '/^start / { sub(/.*ms=/, ""); print }' "$work/startup.txt" >>"$out"
}
min_median() { sort -n "$1" | awk '{ v[NR] = $1 } END { printf "%.2f %.2f\n", v[1], (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
measure_startup() {
  local i
  : >"$work/start.vexa"
  : >"$work/start.less"
  : >"$work/start.printf"
  : >"$work/start.empty"
  for ((i = 0; i < runs; i++)); do
    startup_once "$work/start.vexa" "${full_env[@]}" --expect "Your choice" --exit 0 -- "$vexa" || return 1
    startup_once "$work/start.less" --expect "second line" --exit q -- /usr/bin/less "$work/small.txt" || return 1
    startup_once "$work/start.printf" --expect "Your choice" --ends -- /usr/bin/printf 'Your choice\n' || return 1
    startup_once "$work/start.empty" --cwd "$work/empty" --env "HOME=$work/empty" --env "VEXA_DRIVES=C=$work/empty" \
      --expect "Your choice" --exit 0 -- "$vexa" || return 1
  done
  read -r start_min start_med < <(min_median "$work/start.vexa")
  read -r less_min less_med < <(min_median "$work/start.less")
  read -r printf_min printf_med < <(min_median "$work/start.printf")
  read -r empty_min empty_med < <(min_median "$work/start.empty")
  timed_pair "Start-up, full catalogue / less" "$start_min" "$start_med" "$less_min" "$less_med" "less"
}
if [ -x /usr/bin/less ]; then
  check measure_startup 1.3 "<= 1.3x"
  row "  the same / printf (the spawn floor)" "" "$(minmed "$printf_min" "$printf_med" "ms printf")" \
    "$(ratio "$start_med" "$printf_med")x" "" ""
  row "Start-up, no catalogue" "$(minmed "$empty_min" "$empty_med" ms)" "" "" "" ""
fi
"$tools/pty_probe" --term xterm-256color "${full_env[@]}" --expect "Your choice" --exit 0 -- "$vexa" >"$work/startup.txt" ||
  exit 1
rss=$(awk '/^exit / { sub(/.*maxrss_kib=/, ""); print $1 }' "$work/startup.txt")
if within "$rss" 8192; then result=met; else result=MISSED; missed=$((missed + 1)); fi
row "Peak RSS, full catalogue loaded" "$(awk -v k="$rss" 'BEGIN { printf "%.1f MiB", k / 1024 }')" "" "" "< 8 MiB" "$result"

# A VEXA.CFG that is one line of 1 GiB without a line feed (a sparse file): the line is cut as
# it is read and the rest read past in one pass; the second line is missing, so the start ends
# at the error box ("Disk Read Error"), after the whole file. A long --quiet lets the read pass
# before a silence counts as the end of the start; the figure is the time to its last byte.
mkdir -p "$work/huge_settings"
truncate -s 1G "$work/huge_settings/VEXA.CFG"
cat "$work/huge_settings/VEXA.CFG" >/dev/null  # the hole's pages into the cache, as for the others
measure_huge() {
  "$tools/pty_probe" --term xterm-256color --repeat 5 --quiet 1500 --cwd "$work/huge_settings" \
    --env "HOME=$work/huge_settings" --env "VEXA_DRIVES=C=$work/huge_settings" --expect "Disk Read Error" \
    --step "menu" "x" "Your choice" --exit 0 -- "$vexa" >"$work/huge_settings.txt" ||
    { cat "$work/huge_settings.txt"; return 1; }
  figure="Start-up, 1 GiB VEXA.CFG, to its error box"
  value=$(awk '/^start / { sub(/.*ms=/, ""); print }' "$work/huge_settings.txt")
  measured="median $value ms"
  reference=""
}
check measure_huge 1000 "< 1000 ms"
rm -f "$work/huge_settings/VEXA.CFG"

# ---- At 4,000 and 32,000 entries: the large profile beside the classic one -------------------------
section "The full catalogue at 4,000 (classic) and 32,000 entries (VEXA_LIMITS=large)"
large_root=$work/c-large
mkdir -p "$large_root"
VEXA_LIMITS=large "$tools/vexa_probe" generate "$large_root" || exit 1
cp "$catalog_root/VEXA.CFG" "$large_root/VEXA.CFG"
# size_root SIZE / size_env SIZE: the catalogue root and the VEXA_LIMITS value of each size.
size_root() { if [ "$1" = 32000 ]; then echo "$large_root"; else echo "$catalog_root"; fi; }
size_env() { if [ "$1" = 32000 ]; then echo large; else echo classic; fi; }
size_name() { if [ "$1" = 32000 ]; then echo "32,000"; else echo "4,000"; fi; }
# pair_of FILE WHAT: "MIN MEDIAN" of one line of vexa_probe pairs.
pair_of() { awk -v w="$2" '$1 == w { sub(/min_ms=/, "", $2); sub(/median_ms=/, "", $3); print $2, $3 }' "$1"; }
# The load and the save of SIZE entries, each beside reading / writing and syncing the same bytes.
measure_size_pairs() {  # measure_size_pairs SIZE load|save
  local out=$work/pairs-$1.txt
  VEXA_LIMITS=$(size_env "$1") "$tools/vexa_probe" pairs "$(size_root "$1")" "$pair_runs" >"$out" || return 1
  sed "s/^/  $1: /" "$out"
  local own=$2 floor=read what="Load / reading the same bytes"
  [ "$2" = save ] && floor=write what="Save / writing and syncing the same bytes"
  read -r own_min own_med < <(pair_of "$out" "$own")
  read -r floor_min floor_med < <(pair_of "$out" "$floor")
  timed_pair "$what, $(size_name "$1")" "$own_min" "$own_med" "$floor_min" "$floor_med" "$floor"
}
for size in 4000 32000; do
  measure_size_load() { measure_size_pairs "$size" load; }
  check measure_size_load 5 "<= 5x"
done
for size in 4000 32000; do
  measure_size_save() { measure_size_pairs "$size" save; }
  check measure_size_save 1.5 "<= 1.5x"
done
# The large profile's benchmarks (Google Benchmark, 5 repetitions) into a file of their own;
# large_bench FILTER runs those of FILTER again on a miss.
large_csv=$work/bench-large.csv
large_bench() {
  "$tools/vexa_bench" --benchmark_repetitions=5 --benchmark_filter="$1" --benchmark_out="$large_csv" \
    --benchmark_out_format=csv >/dev/null 2>&1
}
large_bench "BM_(SortLarge|UpdateLargeVolume|WalkLargeVolume)" || { echo "run.sh: vexa_bench failed" >&2; exit 1; }
# The sort by each key of the 32,000 entries.
measure_large_sort() {  # measure_large_sort KEY
  if [ "$again" = 1 ]; then large_bench "BM_SortLarge" || return 1; fi
  read -r sort_min sort_med < <(bench_ms "BM_SortLarge/$1" "$large_csv")
  figure="Sort by $1 (32,000 entries)"
  measured=$(minmed "$sort_min" "$sort_med" ms)
  reference=""
  value=$sort_med
}
for key in Filename FileSize Date VolFilename; do
  measure_sort_32k() { measure_large_sort "$key"; }
  check measure_sort_32k 20 "< 20 ms"
done
# The update of a volume of 30,000 entries, a comment on every entry, in process; the walk of the
# same disk alone (the update's reading of the disk) is shown as the reference and taken off:
# the figure held against 100 ms is the update's median less the walk's.
measure_large_update() {  # measure_large_update ByHostName|By83Name
  if [ "$again" = 1 ]; then large_bench "BM_(Update|Walk)LargeVolume" || return 1; fi
  read -r update_min update_med < <(bench_ms "BM_UpdateLargeVolume/$1" "$large_csv")
  read -r walk_min walk_med < <(bench_ms "BM_WalkLargeVolume" "$large_csv")
  figure="Update, 30,000 all commented, by ${1#By}"
  measured=$(minmed "$update_min" "$update_med" ms)
  reference=$(minmed "$walk_min" "$walk_med" "ms walk alone")
  value=$(awk -v u="$update_med" -v w="$walk_med" 'BEGIN { printf "%.2f", u - w }') absolute=1
}
for how in ByHostName By83Name; do
  measure_update_30k() { measure_large_update "$how"; }
  check measure_update_30k 100 "< 100 ms"
  row "  the update less the walk (medians)" "$value ms" "" "" "" ""
done
# The memory per entry of the 32,000 entries loaded (the 4,000 are in the rows above).
read -r held store peak < <(VEXA_LIMITS=large "$tools/vexa_probe" memory "$large_root" |
  sed -E 's/.*held_bytes_per_entry=([0-9.]+) store_bytes_per_entry=([0-9.]+) peak_rss_bytes_per_entry=([0-9.]+)/\1 \2 \3/')
result=met
within "$held" 150 || { result=MISSED; missed=$((missed + 1)); }
row "Memory per entry loaded, 32,000 entries" "$held B (store $store B)" "" "" "< 150 B" "$result"
row "  peak RSS growth per entry over the load" "$peak B" "" "" "" ""
# Start-up with the full large catalogue, beside less on a small file, taking turns.
large_env=(--cwd "$large_root" --env "HOME=$large_root" --env "VEXA_DRIVES=C=$large_root;B=$disk" --env VEXA_LIMITS=large)
measure_large_startup() {
  local i
  : >"$work/start.large"
  : >"$work/start.less-large"
  for ((i = 0; i < runs; i++)); do
    startup_once "$work/start.large" "${large_env[@]}" --expect "Your choice" --exit 0 -- "$vexa" || return 1
    startup_once "$work/start.less-large" --expect "second line" --exit q -- /usr/bin/less "$work/small.txt" || return 1
  done
  read -r start_min start_med < <(min_median "$work/start.large")
  read -r less_min less_med < <(min_median "$work/start.less-large")
  timed_pair "Start-up, full large catalogue / less" "$start_min" "$start_med" "$less_min" "$less_med" "less"
}
[ -x /usr/bin/less ] && check measure_large_startup 2 "<= 2x"
# The same keys on the same 4000-entry catalogue in the large profile, beside the classic run above
# (both through the pty, xterm-256color): the bytes of each key kind, median of its samples.
classic_env=("${full_env[@]}")
full_env+=(--env VEXA_LIMITS=large)
keys_in_pty xterm-256color "$work/keys.xterm-large" || { echo "run.sh: pty_probe failed" >&2; exit 1; }
full_env=("${classic_env[@]}")
key_medians "$work/keys.xterm" >"$work/medians.classic"
key_medians "$work/keys.xterm-large" >"$work/medians.large"
for kind in open $kinds; do
  if [ "$kind" = open ]; then
    classic_bytes=$(awk '$1 == "open" { print $2 }' "$work/keys.xterm")
    large_bytes=$(awk '$1 == "open" { print $2 }' "$work/keys.xterm-large")
  else
    classic_bytes=$(awk -v k="$kind" '$1 == k { print $3 }' "$work/medians.classic")
    large_bytes=$(awk -v k="$kind" '$1 == k { print $3 }' "$work/medians.large")
  fi
  # The field's 5 digits start a column further left, and the move to them may take a longer
  # sequence (CUP "ESC[1;72H" in place of "ESC[73G"): up to 2 bytes are the field's.
  extra=$((large_bytes - classic_bytes))
  if [ "$extra" = 0 ]; then result=same
  elif [ "$extra" -gt 0 ] && [ "$extra" -le 2 ]; then result="met (+$extra, field)"
  else result="MISSED ($extra)" missed=$((missed + 1)); fi
  row "Bytes per $kind, large profile (pty)" "$large_bytes bytes" "$classic_bytes bytes classic" "" "same, field aside" "$result"
done
notes+=("Large profile, bytes per key: the same key sequence on the same 4000-entry catalogue; the position field has 5 digits from column 72 (4 from column 73), and where a key rewrites the header's path before it, the move to it is \"ESC[1;72H\" (7 bytes) in place of \"ESC[73G\" (5): such a key sends up to 2 bytes more, every other byte is the same.")
notes+=("Update rows: in process, every entry of the 30,000 commented; the walk of the same disk alone (warm caches, as in the update) is the reference, and the figure held against 100 ms is the update's median less the walk's.")

section "Summary ($(date -u '+%Y-%m-%d %H:%M UTC'))"
printf "$row_format\n" "Figure" "Measured min / med" "Reference min / med" "Ratio (med)" "Target" "Result"
printf "$row_format\n" | sed 's/ /-/g'
printf '%s\n' "${rows[@]}"
[ "${#notes[@]}" -gt 0 ] && printf '%s\n' "${notes[@]}"
if [ "$missed" -gt 0 ]; then
  echo "$missed target(s) missed on two runs in a row."
  exit 1
fi
echo "Every target met."
