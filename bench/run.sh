#!/usr/bin/env bash
# The benchmark run behind `make bench`: every figure beside its natural limit on this machine
# (du, find and cp over the same data, in the same run, caches warm) and its target.
# Usage: bench/run.sh BUILD_DIR   (a Release build with VEXA_BENCH=ON and target bench_tools);
# VEXA_BENCH_TIMER=run_timer times the processes with run_timer even when hyperfine is there.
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
trap 'rm -rf "$work"' EXIT
term=xterm-256color
runs=30

summary=()
# Records one line of the closing table: what, figure, target, and whether it was met.
figure() { summary+=("$(printf '%-44s %-24s %-22s %s' "$1" "$2" "$3" "$4")"); }
verdict() { awk -v v="$1" -v limit="$2" 'BEGIN { print (v <= limit ? "met" : "MISSED") }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
section() { printf '\n== %s\n' "$1"; }

# hyperfine times the processes when it is installed, unless VEXA_BENCH_TIMER=run_timer.
have_hyperfine() { [ "${VEXA_BENCH_TIMER:-}" != run_timer ] && command -v hyperfine >/dev/null 2>&1; }

# Median wall time in milliseconds of each command (one per argument, a command line each),
# timed one after the other: hyperfine when installed, else run_timer. Prints one value a line.
median_ms() {
  if have_hyperfine; then
    hyperfine -N --style none --warmup 5 --runs "$runs" --export-csv "$work/timing.csv" "$@" >/dev/null 2>&1 ||
      { echo "run.sh: hyperfine failed on: $*" >&2; exit 1; }
    awk -F, 'NR > 1 { printf "%.3f\n", $(NF - 4) * 1000 }' "$work/timing.csv"
  else
    local command
    local -a words
    for command in "$@"; do
      eval "words=($command)"  # the command line's words, its quotes taken as a shell does
      "$tools/run_timer" "$runs" 5 "${words[@]}" | sed -E 's/^median_us=([0-9]+).*/\1/' |
        awk '{ printf "%.3f\n", $1 / 1000 }' || exit 1
    done
  fi
}

# The stat-family calls and directory reads of one run of a command, with the paths of its
# descriptors (strace -y), into a file.
trace_calls() {  # trace_calls OUT COMMAND...
  local out=$1
  shift
  strace -f -y -e trace=newfstatat,fstatat64,statx,stat,lstat,fstat,getdents64,getdents -o "$out" "$@" \
    >/dev/null 2>&1 || { echo "run.sh: strace failed on: $*" >&2; exit 1; }
}
# The path each stat-family call of a trace looked at, one a line.
stat_paths() {  # stat_paths TRACE
  sed -nE 's/^[0-9]+ +[a-z0-9]*stat[a-z0-9]*\((AT_FDCWD|[0-9]+)<([^>]*)>, "([^"]*)".*/\2|\3/p' "$1" |
    awk -F'|' '{ print ($2 ~ /^\//) ? $2 : ($2 == "" ? $1 : $1 "/" $2) }'
}
# For a trace: stat calls, directory reads, files of the disk looked at exactly once, and the
# most often any file was looked at.
trace_figures() {  # trace_figures TRACE
  stat_paths "$1" >"$work/paths"
  local stats reads
  stats=$(wc -l <"$work/paths")
  reads=$(grep -cE '^[0-9]+ +getdents' "$1")
  find "$disk" -type f | awk -v stats="$stats" -v reads="$reads" 'NR == FNR { n[$0]++; next }
    { c = n[$0] + 0; if (c == 1) once++; if (c > most) most = c }
    END { print stats, reads, once + 0, most + 0 }' "$work/paths" -
}

timer_name=run_timer
have_hyperfine && timer_name="hyperfine $(hyperfine --version | cut -d' ' -f2)"
echo "Vexa benchmarks on $(uname -srm), $(nproc) CPUs, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)"
echo "Processes timed with $timer_name: median of $runs runs after 5 warm-up runs."

# ---- The data: a disk tree and a full catalogue saved by the real save code -----------------
disk=$work/disk
catalog_root=$work/c
mkdir -p "$disk" "$catalog_root" "$work/empty" "$work/copy"
"$tools/vexa_probe" tree "$disk" 50 3900 || exit 1
"$tools/vexa_probe" generate "$catalog_root" || exit 1
printf 'C:\\CATALOG\r\nFULL\r\nB\r\nY\r\n2\r\n3\r\n' >"$catalog_root/VEXA.CFG"  # load FULL at start-up
# The same catalogue with an extra on every entry, and so a full companion file FULL.LFN.
companion_root=$work/c-lfn
mkdir -p "$companion_root"
"$tools/vexa_probe" generate "$companion_root" extras || exit 1
data=$catalog_root/CATALOG/FULL.DAT
index=$catalog_root/CATALOG/FULL.IND
catalogue_bytes=$(($(stat -c %s "$data") + $(stat -c %s "$index")))
# The copy made as durable as a save makes its files: both synced, then their directory.
cat >"$work/copy_sync.sh" <<'EOF'
#!/bin/sh
cp --remove-destination "$1" "$2" "$3/" && exec sync "$3/FULL.DAT" "$3/FULL.IND" "$3"
EOF
chmod +x "$work/copy_sync.sh"
entries=$(find "$disk" -mindepth 1 | wc -l)
directories=$(find "$disk" -mindepth 1 -type d | wc -l)

# ---- In process: Google Benchmark ------------------------------------------------------------
section "In process (Google Benchmark; times per run of the command)"
"$tools/vexa_bench" --benchmark_out="$work/bench.csv" --benchmark_out_format=csv 2>/dev/null |
  grep -E '^(BM_|-|Benchmark)'
# The time of one benchmark in milliseconds.
bench_ms() {
  awk -F, -v name="\"$1\"" '$1 == name {
      unit = $5; t = $3; gsub(/"/, "", unit)
      printf "%.3f", (unit == "ns" ? t / 1e6 : unit == "us" ? t / 1e3 : unit == "s" ? t * 1e3 : t) }' "$work/bench.csv"
}

section "Sort of 4000 entries on 250 volumes"
for key in Filename FileSize Date VolFilename; do
  t=$(bench_ms "BM_SortCatalog/$key")
  printf '  %-12s %8s ms\n' "$key" "$t"
  figure "Sort by $key (4000 entries)" "$t ms" "< 10 ms" "$(verdict "$t" 10)"
done

section "Update of a volume of 1,550 entries between two others, a comment on every entry"
for how in ByHostName By83Name; do
  t=$(bench_ms "BM_UpdateCommentedVolume/$how")
  printf '  comments carried %-12s %8s ms\n' "${how#By}" "$t"
  figure "Update, every entry commented, $how" "$t ms" "(1,550 entries)" ""
done

# ---- Cataloguing against du and find -----------------------------------------------------------
section "Cataloguing a disk of $((entries - directories)) files in $directories directories"
du -s "$disk" >/dev/null && find "$disk" -printf '%s %T@ %p\n' >/dev/null  # warm the caches
mapfile -t walk_times < <(median_ms "du -s $disk" "find $disk -printf '%s %T@ %p\\n'" \
  "$tools/vexa_probe walk $disk" "$tools/vexa_probe noop")
[ "${#walk_times[@]}" -eq 4 ] || exit 1
du_time=${walk_times[0]} find_time=${walk_times[1]} walk_process=${walk_times[2]} noop=${walk_times[3]}
# ReadDirectoryTree itself, on the same tree, in one process (a fresh host for every walk).
walk=$("$tools/vexa_probe" walk "$disk" "$runs" | sed -E 's/.*median_ms=//')
printf '  du -s                                      %8s ms\n' "$du_time"
printf '  find -printf                               %8s ms\n' "$find_time"
printf '  ReadDirectoryTree (in one process)         %8s ms\n' "$walk"
printf '  vexa_probe walk (a process of its own)     %8s ms\n' "$walk_process"
printf '  vexa_probe noop (that process start, exit) %8s ms\n' "$noop"
r=$(ratio "$walk" "$du_time")
figure "Cataloguing (ReadDirectoryTree) / du -s" "${r}x ($walk / $du_time ms)" "<= 1.5x" "$(verdict "$r" 1.5)"
figure "  the same as a process / du -s" "$(ratio "$walk_process" "$du_time")x" "(start-up included)" ""
figure "Cataloguing / find -printf" "$(ratio "$walk" "$find_time")x" "(for reference)" ""

if command -v strace >/dev/null 2>&1; then
  files=$((entries - directories))
  printf '  system calls for %s files in %s directories and the root:\n' "$files" "$directories"
  printf '    %-5s %7s %16s %14s %15s %10s\n' "" stats "files looked at" "at most" "others per dir" getdents
  for who in walk du find; do
    case $who in
      walk) trace_calls "$work/$who.trace" "$tools/vexa_probe" walk "$disk" ;;
      du) trace_calls "$work/$who.trace" du -s "$disk" ;;
      find) trace_calls "$work/$who.trace" find "$disk" -printf '%s %T@ %p\n' ;;
    esac
    read -r stats reads once most < <(trace_figures "$work/$who.trace")
    others=$(awk -v s="$stats" -v f="$files" -v d="$directories" 'BEGIN { printf "%.1f", (s - f) / (d + 1) }')
    printf '    %-5s %7s %10s once %9s time(s) %15s %10s\n' "$who" "$stats" "$once" "$most" "$others" "$reads"
    if [ "$who" = walk ]; then
      walk_once=$once walk_most=$most walk_others=$others walk_reads=$reads
    elif [ "$who" = du ]; then
      du_others=$others du_reads=$reads
    fi
  done
  figure "Cataloguing: stats of each file" "$walk_most (all $walk_once once)" "at most one" "$(verdict "$walk_most" 1)"
  figure "  other stats per directory (DOS paths)" "$walk_others (du $du_others)" "" ""
  figure "Cataloguing: getdents calls" "$walk_reads (du $du_reads)" "one batch + end a dir" \
    "$(verdict "$walk_reads" "$((2 * (directories + 1)))")"
else
  echo "  strace is not installed: system calls not counted"
fi

# ---- Load and save against cp --------------------------------------------------------------------
section "Load and save of the full catalogue with a comment on every entry ($catalogue_bytes bytes)"
# New files each time, as a save writes (cp over the old ones would truncate them instead).
mapfile -t copy_times < <(median_ms "cp --remove-destination $data $index $work/copy/" \
  "$work/copy_sync.sh $data $index $work/copy" "$tools/vexa_probe load $catalog_root")
[ "${#copy_times[@]}" -eq 3 ] || exit 1
cp_time=${copy_times[0]} cp_sync=${copy_times[1]} load_process=${copy_times[2]}
load=$(bench_ms BM_LoadCatalog/Classic)
save=$(bench_ms BM_SaveCatalog/Synced)
save_unsynced=$(bench_ms BM_SaveCatalog/Unsynced)
load_lfn=$(bench_ms BM_LoadCatalog/WithCompanion)
save_lfn=$(bench_ms BM_SaveCatalog/SyncedWithCompanion)
save_unsynced_lfn=$(bench_ms BM_SaveCatalog/UnsyncedWithCompanion)
printf '  cp of the two files (a process)          %8s ms\n' "$cp_time"
printf '  cp, then sync of both files and the dir  %8s ms\n' "$cp_sync"
printf '  LoadCatalog in process                   %8s ms\n' "$load"
printf '  vexa_probe load (a process)              %8s ms\n' "$load_process"
printf '  SaveCatalog in process, with its fsyncs  %8s ms\n' "$save"
printf '  SaveCatalog in process, fsyncs skipped   %8s ms\n' "$save_unsynced"
figure "Load (in process) / cp" "$(ratio "$load" "$cp_time")x ($load ms)" "<= 5x" \
  "$(verdict "$(ratio "$load" "$cp_time")" 5)"
figure "Load (a process) / cp" "$(ratio "$load_process" "$cp_time")x ($load_process ms)" "<= 5x" \
  "$(verdict "$(ratio "$load_process" "$cp_time")" 5)"
figure "Save with fsyncs / cp + sync" "$(ratio "$save" "$cp_sync")x ($save ms)" "<= 5x" \
  "$(verdict "$(ratio "$save" "$cp_sync")" 5)"
figure "Save without fsyncs / cp" "$(ratio "$save_unsynced" "$cp_time")x ($save_unsynced ms)" "<= 5x" \
  "$(verdict "$(ratio "$save_unsynced" "$cp_time")" 5)"

# Memory per entry of the catalogue loaded: what the allocator holds for it, the store's own
# tables and pools, and the peak resident set's growth over the load (the files' bytes included).
for which in "$catalog_root:without companion" "$companion_root:with companion"; do
  IFS=: read -r root what <<<"$which"
  read -r held store peak < <("$tools/vexa_probe" memory "$root" |
    sed -E 's/.*held_bytes_per_entry=([0-9.]+) store_bytes_per_entry=([0-9.]+) peak_rss_bytes_per_entry=([0-9.]+)/\1 \2 \3/')
  printf '  memory per entry, %-17s held %6s B, store %6s B, peak RSS growth %6s B\n' "$what" "$held" "$store" "$peak"
  figure "Memory per entry loaded, $what" "$held B (store $store B)" "< 150 B" "$(verdict "$held" 150)"
  figure "  peak RSS growth per entry over the load" "$peak B" "(file bytes included)" ""
done

# ---- vexa find against grep over the export of the same catalogue --------------------------------
section "vexa find over the full catalogue (4000 entries), a process each time"
"$vexa" export --catalog "$data" --format csv >"$work/full.csv" || { echo "run.sh: vexa export failed" >&2; exit 1; }
mapfile -t find_times < <(median_ms "$vexa find --catalog $data README" "$vexa find --catalog $data --comments ENTRY" \
  "grep -c README $work/full.csv")
[ "${#find_times[@]}" -eq 3 ] || exit 1
printf '  vexa find README (%4s entries found)       %8s ms\n' "$("$vexa" find --catalog "$data" README | wc -l)" \
  "${find_times[0]}"
printf '  vexa find --comments ENTRY (all 4000)      %8s ms\n' "${find_times[1]}"
printf '  grep -c README over the CSV export          %8s ms\n' "${find_times[2]}"
figure "vexa find, a few of 4000 entries (a process)" "${find_times[0]} ms" "< 10 ms" "$(verdict "${find_times[0]}" 10)"
figure "vexa find, all 4000 entries (a process)" "${find_times[1]} ms" "< 10 ms" "$(verdict "${find_times[1]}" 10)"
figure "  grep -c over the export, for reference" "${find_times[2]} ms" "" ""
section "The same with an extra on every entry: a full companion file ($(stat -c %s "$companion_root/CATALOG/FULL.LFN") bytes)"
mapfile -t probe_times < <(median_ms "$tools/vexa_probe load $catalog_root" "$tools/vexa_probe load $companion_root")
[ "${#probe_times[@]}" -eq 2 ] || exit 1
load_process_plain=${probe_times[0]} load_process_lfn=${probe_times[1]}
printf '  LoadCatalog with the companion           %8s ms   (without: %s ms)\n' "$load_lfn" "$load"
printf '  vexa_probe load with it (a process)      %8s ms   (without: %s ms)\n' "$load_process_lfn" "$load_process_plain"
printf '  SaveCatalog with it, with its fsyncs     %8s ms   (without: %s ms)\n' "$save_lfn" "$save"
printf '  SaveCatalog with it, fsyncs skipped      %8s ms   (without: %s ms)\n' "$save_unsynced_lfn" "$save_unsynced"
for which in "Load (in process):$load_lfn:$load" "Load (a process):$load_process_lfn:$load_process_plain" \
  "Save with fsyncs:$save_lfn:$save" "Save without fsyncs:$save_unsynced_lfn:$save_unsynced"; do
  IFS=: read -r what with without <<<"$which"
  r=$(ratio "$with" "$without")
  figure "$what, with companion / without" "${r}x ($with / $without ms)" "<= 1.5x" "$(verdict "$r" 1.5)"
done

# ---- Terminal cost and start-up through a pty of our own ----------------------------------------
section "Terminal cost in a pty (TERM=$term, 80x25, UTF-8): bytes the program sent"
full_env=(--cwd "$catalog_root" --env "HOME=$catalog_root" --env "VEXA_DRIVES=C=$catalog_root;B=$disk")
"$tools/pty_probe" --term "$term" "${full_env[@]}" --expect "Your choice" \
  --step "open browser" 6 "EDIT COMMENTS" --step "Down" "{Down}" "" --step "PgDn" "{PgDn}" "" \
  --step "Home" "{Home}" "" --step "back to menu" "{Esc}" "" \
  --step "configuration" 9 "Configure Vexa" --step "menu redrawn" "{Esc}" "" \
  --exit 0 -- "$vexa" >"$work/terminal.txt" || { cat "$work/terminal.txt"; exit 1; }
bytes_of() {
  awk -v step="$1" 'index($0, step " bytes=") == 1 { sub(/.* bytes=/, ""); print $1 }' "$work/terminal.txt"
}
for step in "start" "open browser" "Down" "PgDn" "Home" "configuration" "menu redrawn"; do
  printf '  %-16s %6s bytes\n' "$step" "$(bytes_of "$step")"
done
figure "Start-up to the main menu, full catalogue" "$(bytes_of start) bytes" "" ""
figure "Opening the browser on the full catalogue" "$(bytes_of "open browser") bytes" "" ""
figure "One Down key in the browser" "$(bytes_of Down) bytes" "<= 250 (floor ~190)" \
  "$(verdict "$(bytes_of Down)" 250)"
figure "One PgDn in the browser" "$(bytes_of PgDn) bytes" "<= 2500" "$(verdict "$(bytes_of PgDn)" 2500)"
figure "One Home in the browser" "$(bytes_of Home) bytes" "" ""
figure "Menu redrawn after the configuration" "$(bytes_of "menu redrawn") bytes" "" ""

section "Start-up through a pty: process start to the main menu drawn, then out after 0"
startup() {  # startup LABEL PTY_PROBE_ARGS...
  local label=$1
  shift
  "$tools/pty_probe" --term "$term" --repeat 21 "$@" --expect "Your choice" --exit 0 -- "$vexa" >"$work/startup.txt" ||
    { cat "$work/startup.txt"; exit 1; }
  local menu exit_ms rss
  menu=$(awk '/^start / { sub(/.*ms=/, ""); print }' "$work/startup.txt")
  exit_ms=$(awk '/^exit / { sub(/.*ms=/, ""); print $1 }' "$work/startup.txt")
  rss=$(awk '/^exit / { sub(/.*maxrss_kib=/, ""); print $1 }' "$work/startup.txt")
  printf '  %-18s menu drawn %6s ms, out after 0 %6s ms, peak RSS %5s KiB\n' "$label" "$menu" "$exit_ms" "$rss"
  figure "Start-up to the menu, $label" "$menu ms (+ $exit_ms ms out)" "< 10 ms" "$(verdict "$menu" 10)"
  if [ "$label" = "full catalogue" ]; then
    figure "Peak RSS, full catalogue loaded" "$(awk -v k="$rss" 'BEGIN { printf "%.1f MiB", k / 1024 }')" "< 8 MiB" \
      "$(verdict "$rss" 8192)"
  fi
}
startup "no catalogue" --cwd "$work/empty" --env "HOME=$work/empty" --env "VEXA_DRIVES=C=$work/empty"
startup "full catalogue" "${full_env[@]}"

# A VEXA.CFG that is one line of 1 GiB without a line feed (a sparse file): the line is cut as
# it is read and the rest read past in one pass; the second line is missing, so the start ends
# at the error box ("Disk Read Error"), after the whole file. A long --quiet lets the read pass
# before a silence counts as the end of the start; the figure is the time to its last byte.
section "Start-up with a 1 GiB VEXA.CFG without a line feed, to its error box"
mkdir -p "$work/huge_settings"
truncate -s 1G "$work/huge_settings/VEXA.CFG"
cat "$work/huge_settings/VEXA.CFG" >/dev/null  # the hole's pages into the cache, as for the others
"$tools/pty_probe" --term "$term" --repeat 5 --quiet 1500 --cwd "$work/huge_settings" \
  --env "HOME=$work/huge_settings" --env "VEXA_DRIVES=C=$work/huge_settings" --expect "Disk Read Error" \
  --step "menu" "x" "Your choice" --exit 0 -- "$vexa" >"$work/huge_settings.txt" ||
  { cat "$work/huge_settings.txt"; exit 1; }
huge=$(awk '/^start / { sub(/.*ms=/, ""); print }' "$work/huge_settings.txt")
printf '  error box of the 1 GiB settings shown after %8s ms\n' "$huge"
figure "Start-up, 1 GiB VEXA.CFG without a line feed" "$huge ms (to its error box)" "< 1000 ms" "$(verdict "$huge" 1000)"
rm -f "$work/huge_settings/VEXA.CFG"

section "Summary ($(date -u '+%Y-%m-%d %H:%M UTC'), one run on one machine)"
printf '%-44s %-24s %-22s %s\n' "Figure" "Measured" "Target" ""
printf '%s\n' "${summary[@]}"
