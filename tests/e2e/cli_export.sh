#!/usr/bin/env bash
# vexa export read back by Python's csv and json modules against a catalogue written byte by byte
# by cli_export_check.py, beside this script.
set -u
program=${1:?usage: cli_export.sh path/to/vexa}
command -v python3 >/dev/null 2>&1 || { echo "python3 not installed: skipped"; exit 77; }
exec python3 "$(dirname "$0")/cli_export_check.py" "$program"
