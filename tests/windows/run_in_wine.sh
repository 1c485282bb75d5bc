#!/usr/bin/env bash
# Runs a Windows program under Wine and answers with its exit status.
set -euo pipefail
command -v wine >/dev/null || { echo "wine is missing: apt-get install wine wine64"; exit 1; }
if [ ! -f "$1" ]; then
    echo "$1 was not built: install g++-mingw-w64-x86-64-win32 and configure again"
    exit 1
fi
# The output goes through a file: Wine's own services inherit it, and when wineserver crashes they
# outlive the run, and would hold a pipe to CTest open for ever.
output=$(mktemp)
trap 'rm -f "$output"' EXIT
status=0
wine "$@" </dev/null >"$output" 2>&1 || status=$?
cat "$output"
# A crashed wineserver ends the program with status 0.
if grep -q "wineserver crashed" "$output"; then
    exit 1
fi
exit "$status"
