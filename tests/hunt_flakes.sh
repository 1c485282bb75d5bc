#!/usr/bin/env bash
# Hunts tests that fail now and then on a busy machine: repeats the tests that wait on processes,
# threads, timers and the session bus, stopping at the first failure, while test_reliability runs
# again and again alongside and keeps both cores busy. Not part of the test command.
# Usage: bash tests/hunt_flakes.sh [repeats] [regex of tests] [build folder]
set -euo pipefail
repeats=${1:-100}
tests=${2:-'^test_(process_lifetime|desktop|batch_runner|converter|window)$'}
build=${3:-build}

state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
(
    while [ ! -e "$state/stop" ]; do
        if ctest --test-dir "$build" -R '^test_reliability$' --output-on-failure \
            >"$state/load.log" 2>&1; then
            echo passed >>"$state/load_runs"
        else
            mv "$state/load.log" "$state/load_failed.log"
            break
        fi
    done
) &
load=$!

status=0
started=$SECONDS
ctest --test-dir "$build" -R "$tests" --repeat until-fail:"$repeats" --output-on-failure \
    || status=$?
hunt_seconds=$((SECONDS - started))
# The run of test_reliability in progress ends on its own, leaving nothing behind.
touch "$state/stop"
wait "$load"

load_runs=$(cat "$state/load_runs" 2>/dev/null | wc -l)
echo "each test repeated up to $repeats times in $hunt_seconds s;" \
    "test_reliability passed $load_runs whole runs alongside"
if [ -e "$state/load_failed.log" ]; then
    echo "test_reliability failed alongside:"
    cat "$state/load_failed.log"
    status=1
fi
exit "$status"
