#!/usr/bin/env bash
# Checks the Debian package as a packager meets it: the package and a plain CMake install build
# on a machine without the test packages (GoogleTest and tmux hidden, apt-get refused), lintian
# reports no error and no warning, and the package installs, prints its licence and is removed
# without a trace in a dpkg root of its own (the machine's own packages are not touched).
#
# Usage: tools/package_check.sh [release build directory]   (default: build-release)
# Needs lintian and dpkg; hiding the test packages needs root (a private mount namespace):
# without it the builds run with them in place, and the check says so.
set -u

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/.." && pwd)
release=${1:-build-release}
case "$release" in /*) ;; *) release="$source_dir/$release" ;; esac
jobs=$(nproc 2>/dev/null || echo 2)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
step() { echo "== $*"; }

command -v lintian >/dev/null 2>&1 || { echo "package_check.sh needs lintian: sudo apt-get install lintian"; exit 1; }

# apt-get and apt that only note that they were called: nothing here may install packages.
mkdir -p "$work/stubs" "$work/empty"
for tool in apt-get apt; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\necho "%s: refused by package_check.sh" >&2\nexit 100\n' \
    "$tool" "$work/apt-calls" "$tool" >"$work/stubs/$tool"
  chmod +x "$work/stubs/$tool"
done

# Commands that hide what the test packages installed, for a private mount namespace: their
# directories become empty ones, their other files /dev/null (not executable, not found).
hide_commands() {
  local hidden=() path skip prefix
  while IFS= read -r path; do
    skip=0
    for prefix in "${hidden[@]}"; do [[ $path == "$prefix"/* ]] && skip=1; done
    [ "$skip" = 1 ] && continue
    if [ -d "$path" ] && [[ $(basename "$path") =~ ^(gtest|gmock|googletest|googlemock|GTest)$ ]]; then
      echo "mount --bind '$work/empty' '$path'"
      hidden+=("$path")
    elif [ -f "$path" ] && [ ! -d "$path" ]; then
      echo "mount --bind /dev/null '$path'"
    fi
  done < <(dpkg -L libgtest-dev libgmock-dev googletest tmux 2>/dev/null)
}

# Runs a command line with apt-get refused and, when this may make a mount namespace (root),
# with the test packages hidden.
can_hide=0
[ "$(id -u)" = 0 ] && unshare -m --propagation private true 2>/dev/null && can_hide=1
without_test_packages() {
  local script="$work/hide.sh"
  {
    echo 'set -e'
    [ "$can_hide" = 1 ] && hide_commands
    echo 'set +e'
    echo "export PATH='$work/stubs':\"\$PATH\""
    echo "$1"
  } >"$script"
  if [ "$can_hide" = 1 ]; then
    unshare -m --propagation private bash "$script"
  else
    bash "$script"
  fi
}
if [ "$can_hide" = 1 ]; then
  hiding="GoogleTest and tmux hidden"
  step "A build with the tests on must fail without GoogleTest (the hiding works)"
  without_test_packages "cmake -S '$source_dir' -B '$work/with-tests' >'$work/with-tests.log' 2>&1" &&
    fail "configuring with the tests on succeeded with GoogleTest hidden"
  grep -q 'GTest' "$work/with-tests.log" || fail "configuring with the tests on failed, but not for GoogleTest"
else
  hiding="GoogleTest not hidden: that needs root"
fi

step "cmake -DBUILD_TESTING=OFF, build, install into a new directory ($hiding)"
without_test_packages "cmake -S '$source_dir' -B '$work/b' -DBUILD_TESTING=OFF >/dev/null &&
  cmake --build '$work/b' -j $jobs >'$work/b.log' 2>&1 &&
  cmake --install '$work/b' --prefix '$work/prefix' >/dev/null" || { cat "$work/b.log"; fail "the plain CMake install failed"; }
for file in bin/vexa share/man/man1/vexa.1.gz share/doc/vexa/copyright share/doc/vexa/changelog.gz \
  share/doc/vexa/README.md share/applications/vexa.desktop; do
  [ -f "$work/prefix/$file" ] || fail "cmake --install did not install $file"
done
[ -x "$work/prefix/bin/vexa" ] && "$work/prefix/bin/vexa" --version >/dev/null || fail "the installed vexa does not run"

step "make package ($hiding)"
without_test_packages "make -C '$source_dir' --no-print-directory package RELEASE='$release' >'$work/package.log' 2>&1" ||
  { cat "$work/package.log"; fail "make package failed"; }
[ -s "$work/apt-calls" ] && fail "apt-get was called: $(cat "$work/apt-calls")"
deb=$(ls -t "$release"/vexa_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { fail "no package in $release"; exit 1; }
echo "$deb"

step "lintian -EI --pedantic"
lintian -EI --pedantic --tag-display-limit 0 --fail-on error,warning "$deb" 2>&1 | grep -v 'running with root privileges' |
  tee "$work/lintian.txt"
[ "${PIPESTATUS[0]}" = 0 ] || fail "lintian reports errors or warnings"
# Informational tags for what the package promises: hardened, stripped, no needless sections.
grep -E 'hardening-|unstripped|binary-has-unneeded-section|no-copyright-file|bogus-mail-host' "$work/lintian.txt" &&
  fail "lintian reports a tag this package must not have"

step "dpkg -i, vexa --version, dpkg -r in a dpkg root of its own"
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
(cd "$root" && find . | sort) >"$work/before.txt"
# The dependencies (libc, ncurses) are the machine's; this root's database does not hold them.
dpkg --root="$root" --force-not-root --force-depends -i "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg -i failed"; }
"$root/usr/bin/vexa" --version | tee "$work/version.txt"
grep -q '^Copyright (C) [0-9]\{4\} ' "$work/version.txt" || fail "vexa --version shows no copyright line"
grep -q '^License MIT' "$work/version.txt" || fail "vexa --version does not name the licence"
dpkg --root="$root" --force-not-root -r vexa >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -r failed"; }
# What dpkg keeps of its own (its database, locks) may stay; nothing of the package may.
(cd "$root" && find . | sort) | grep -v '^\./var/lib/dpkg/' >"$work/after.txt"
left=$(comm -13 <(grep -v '^\./var/lib/dpkg/' "$work/before.txt") "$work/after.txt")
[ -z "$left" ] || fail "dpkg -r left behind: $left"

if [ "$failures" != 0 ]; then
  echo "package check: $failures failed"
  exit 1
fi
echo "package check: all passed"
