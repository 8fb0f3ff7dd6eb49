#!/usr/bin/env bash
# The command line of the real program: --help and --version (and their short forms -h and -V)
# print to standard output and exit 0 without touching the terminal, the version with its
# copyright and licence, the subcommands have their own help, and every other command line is
# refused with the usage on standard error and exit 2.
set -u

program=${1:?usage: cli.sh path/to/vexa}
[ -x "$program" ] || { echo "not an executable program: $program"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs the program with no terminal (TERM unset, no standard input), so a mode that started
# the full-screen program would fail; sets status and leaves out/err in the work directory.
run() {
  env -u TERM "$program" "$@" </dev/null >"$work/out" 2>"$work/err"
  status=$?
}

for option in --help -h "--large --help" "-h --large"; do
  # shellcheck disable=SC2086 # the two-word cases split on purpose
  run $option
  [ "$status" = 0 ] || fail "$option: exit $status, expected 0"
  grep -q 'VEXA_DRIVES' "$work/out" || fail "$option does not mention VEXA_DRIVES"
  grep -q 'VEXA_LPT1' "$work/out" || fail "$option does not mention VEXA_LPT1"
  grep -q '^Usage: vexa' "$work/out" || fail "$option does not start with the usage line"
  [ -s "$work/err" ] && fail "$option wrote to standard error: $(cat "$work/err")"
done

expected='vexa 1.0.0 (Vexa  Version 1.00   7/10/88)
Copyright (C) 2026 The Vexa developers
License MIT: <https://opensource.org/licenses/MIT>.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.'
for option in --version -V "--large -V" "--version --large"; do
  # shellcheck disable=SC2086 # the two-word cases split on purpose
  run $option
  [ "$status" = 0 ] || fail "$option: exit $status, expected 0"
  [ "$(cat "$work/out")" = "$expected" ] || fail "$option printed '$(cat "$work/out")', expected '$expected'"
  [ -s "$work/err" ] && fail "$option wrote to standard error: $(cat "$work/err")"
done
# The copyright line is the one LICENSE states.
license="$(dirname "$0")/../../LICENSE"
holder=$(sed -n 's/^Copyright (c) //p' "$license")
grep -qxF "Copyright (C) $holder" "$work/out" || fail "the version's copyright line is not LICENSE's '$holder'"

# Each line: the arguments of one refused command line, separated by '|'.
while IFS= read -r line; do
  IFS='|' read -r -a arguments <<<"$line"
  [ "$line" = "<empty>" ] && arguments=("")
  run "${arguments[@]}"
  [ "$status" = 2 ] || fail "'$line': exit $status, expected 2"
  grep -q '^Usage: vexa' "$work/err" || fail "'$line': no usage on standard error"
  [ -s "$work/out" ] && fail "'$line': wrote to standard output: $(cat "$work/out")"
done <<'CASES'
--bogus
-x
-hV
--Version
catalogue.dat
<empty>
--help|extra
--version|--help
--help|--help
-h|-V
-V|extra
--large|--large
--large|extra
--large|--help|--large
CASES

# Output that cannot be written is a failure, not a success.
if [ -w /dev/full ]; then
  env -u TERM "$program" --help </dev/null >/dev/full 2>"$work/err"
  status=$?
  [ "$status" = 1 ] || fail "--help to a full device: exit $status, expected 1"
  grep -q 'cannot write' "$work/err" || fail "--help to a full device: no message on standard error"
fi

# The subcommands: each has its help, `vexa --help` lists each, and a command line one does not
# accept is refused on standard error with its usage and exit 2, all without a terminal.
run --help
for command in find volumes export catalog; do
  grep -q "^  $command " "$work/out" || fail "--help does not list the command $command"
done
for command in find volumes export catalog; do
  run "$command" --help
  [ "$status" = 0 ] || fail "$command --help: exit $status, expected 0"
  grep -q "^Usage: vexa $command" "$work/out" || fail "$command --help does not start with its usage"
  grep -q -- '--catalog PATH' "$work/out" || fail "$command --help does not describe --catalog"
  [ -s "$work/err" ] && fail "$command --help wrote to standard error: $(cat "$work/err")"
  run "$command" --no-such-option
  [ "$status" = 2 ] || fail "$command --no-such-option: exit $status, expected 2"
  grep -q "^Usage: vexa $command" "$work/err" || fail "$command --no-such-option: no usage on standard error"
  [ -s "$work/out" ] && fail "$command --no-such-option wrote to standard output"
done

[ "$failures" = 0 ] || exit 1
echo "PASS"
