#!/usr/bin/env bash
# Runs the fuzz targets. Usage:
#   fuzz/run.sh smoke BUILD_DIR [SECONDS]        each target for SECONDS (default 60) on a copy
#                                                of the seed corpus; fails on any finding, which
#                                                is kept in BUILD_DIR/fuzz-smoke-findings
#   fuzz/run.sh long BUILD_DIR SECONDS WORKERS [TARGET]
#                                                each target (or the one named) with WORKERS
#                                                processes, the corpus kept in
#                                                BUILD_DIR/fuzz-corpus, findings in
#                                                BUILD_DIR/fuzz-findings
#   fuzz/run.sh seeds TEST_BINARY                writes the seed corpus into fuzz/corpus again
#                                                from the catalogues the seed tests build
# BUILD_DIR is a build configured with CC=clang CXX=clang++ -DVEXA_FUZZ=ON.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
targets=(catalog_loader companion_reader config_reader command_line)
# The largest seed holds a sort state and forty volumes; leave room to grow past it.
max_len=32768

die() { echo "fuzz/run.sh: $*" >&2; exit 2; }

binary_of() {
  local bin="$1/fuzz/fuzz_$2"
  [[ -x "$bin" ]] || die "no $bin: build the fuzz targets first"
  echo "$bin"
}

# Prints the executions and the corpus size of one finished run from its log.
summarise() {
  local name="$1" log="$2" corpus="$3"
  local execs
  execs="$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$' |
           awk '{s += $1} END {print s + 0}')"
  echo "fuzz $name: $execs executions, $(find "$corpus" -type f | wc -l) inputs in the corpus"
}

smoke() {
  local build="$1" seconds="${2:-60}" status=0
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  for t in "${targets[@]}"; do
    local bin
    bin="$(binary_of "$build" "$t")"
    mkdir -p "$work/$t/corpus" "$work/$t/findings"
    cp "$here/corpus/$t/"* "$work/$t/corpus/"
    echo "fuzz $t: ${seconds}s on $(find "$work/$t/corpus" -type f | wc -l) seed inputs"
    if ! "$bin" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -print_final_stats=1 \
         -artifact_prefix="$work/$t/findings/" "$work/$t/corpus" >"$work/$t/log" 2>&1; then
      status=1
      tail -n 60 "$work/$t/log"
      mkdir -p "$build/fuzz-smoke-findings/$t"
      for f in "$work/$t/findings/"*; do
        [[ -e "$f" ]] || continue
        cp "$f" "$build/fuzz-smoke-findings/$t/"
        echo "finding: $build/fuzz-smoke-findings/$t/$(basename "$f")"
        echo "  bytes: $(od -An -tx1 -v "$f" | tr -d ' \n' | head -c 400)"
      done
    fi
    summarise "$t" "$work/$t/log" "$work/$t/corpus"
  done
  [[ $status -eq 0 ]] && echo "fuzz: no findings"
  return $status
}

# Fork mode: WORKERS processes share one corpus, and a finding does not stop the run.
long() {
  local build seconds="$2" workers="$3"
  build="$(cd "$1" && pwd)"
  [[ -n "${4:-}" ]] && targets=("$4")
  for t in "${targets[@]}"; do
    local bin corpus findings
    bin="$(binary_of "$build" "$t")"
    corpus="$build/fuzz-corpus/$t"
    findings="$build/fuzz-findings/$t"
    mkdir -p "$corpus" "$findings"
    cp -n "$here/corpus/$t/"* "$corpus/" 2>/dev/null || true
    (cd "$findings" && "$bin" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -fork="$workers" \
       -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -artifact_prefix="$findings/" "$corpus" \
       >"$findings/run.log" 2>&1) &
  done
  wait
  for t in "${targets[@]}"; do
    local log="$build/fuzz-findings/$t/run.log" last
    last="$(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1)"
    echo "fuzz $t: ${last:-no progress line}"
    echo "fuzz $t: $(find "$build/fuzz-corpus/$t" -type f | wc -l) inputs in the corpus"
    ls "$build/fuzz-findings/$t" | grep -Ev '\.log$' || echo "fuzz $t: no findings"
  done
}

seeds() {
  local tests="$1"
  [[ -x "$tests" ]] || die "no test binary $tests"
  for t in "${targets[@]}"; do rm -f "$here/corpus/$t"/seed-*; done
  VEXA_FUZZ_SEED_DIR="$here/corpus" "$tests" --gtest_filter='FuzzSeeds.*'
}

case "${1:-}" in
  smoke) [[ $# -ge 2 ]] || die "usage: smoke BUILD_DIR [SECONDS]"; smoke "$2" "${3:-60}" ;;
  long) [[ $# -ge 4 ]] || die "usage: long BUILD_DIR SECONDS WORKERS [TARGET]"; long "$2" "$3" "$4" "${5:-}" ;;
  seeds) [[ $# -eq 2 ]] || die "usage: seeds TEST_BINARY"; seeds "$2" ;;
  *) die "usage: run.sh smoke|long|seeds ..." ;;
esac
