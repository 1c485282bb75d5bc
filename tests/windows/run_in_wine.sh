#!/usr/bin/env bash
# Runs a Windows program under Wine and answers with its exit status.
set -euo pipefail
command -v wine >/dev/null || { echo "wine is missing: apt-get install wine wine64"; exit 1; }
if [ ! -f "$1" ]; then
    echo "$1 was not built: install g++-mingw-w64-x86-64-win32 and configure again"
    exit 1
fi
exec wine "$@" </dev/null
