# Shared by the end-to-end tests: the program under test, a private tmux server at 80x25 under
# a UTF-8 locale in a temporary directory, and helpers to start the program, type keys and read
# the pane. Source it with the program's path as the first argument; it sets `program`, `work`
# and `socket`, and removes the server and the directory when the script ends.
program=${1:?usage: $0 path/to/vexa}
command -v tmux >/dev/null 2>&1 || { echo "tmux not installed: skipped"; exit 77; }
[ -x "$program" ] || { echo "not an executable program: $program"; exit 1; }
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")

export LANG=C.UTF-8 LC_ALL=C.UTF-8
# The settings directory follows each test's HOME, never the tester's own XDG_CONFIG_HOME; and
# colours are not switched off by the tester's NO_COLOR.
unset XDG_CONFIG_HOME NO_COLOR
socket="vexa-e2e-$$"
work=$(mktemp -d)
export TMUX_TMPDIR="$work"  # the server's socket goes away with the work directory
unset TMUX
cleanup() {
  tmux -L "$socket" kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
# "screen" is in every ncurses installation. Scripts may add lines before the first tmx call.
printf 'set -g default-terminal screen\n' >"$work/tmux.conf"

tmx() { tmux -u -L "$socket" -f "$work/tmux.conf" "$@"; }
pane() { tmx capture-pane -p -t e2e; }
fail() {
  echo "FAIL: $*"
  echo "--- pane ---"
  pane 2>/dev/null
  exit 1
}
# Polls until the command succeeds, for at most the given number of tenths of a second.
wait_for() {
  local tenths=$1
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
pane_shows() { pane | grep -qF -- "$1"; }
ended() { [ -s "$work/rc" ]; }
keys() { tmx send-keys -t e2e "$@"; sleep 0.3; }

# Keeps the server up between sessions: killing the last session makes the server exit, and a
# new session started while it is exiting fails ("server exited unexpectedly").
keep_server() {
  tmx has-session -t keeper 2>/dev/null || tmx new-session -d -s keeper -x 80 -y 25 'exec sleep 100000'
}

# Starts the program in session "e2e", in directory $1, with the environment assignments that
# follow. The shell stays in the pane after the program, so the pane's modes show what the
# program left behind; its exit code goes to $work/rc.
start_program() {
  local directory=$1
  shift
  rm -f "$work/rc"
  keep_server
  tmx new-session -d -s e2e -x 80 -y 25 -c "$directory" \
    env "$@" sh -c '"$0"; echo $? >"$1"; exec sleep 600' "$program" "$work/rc" ||
    fail "tmux could not start the program"
}
