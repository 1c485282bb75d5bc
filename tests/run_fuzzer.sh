#!/usr/bin/env bash
# Builds the fuzzer with clang and runs it for about a minute from the committed seeds. The test
# command installs clang: without it this fails.
set -euo pipefail
source_dir=$1
build_dir=$2
seconds=${3:-60}
if ! command -v clang++ >/dev/null; then
    echo "no clang++ to build the fuzzer with" >&2
    exit 1
fi
cmake -S "$source_dir/fuzz" -B "$build_dir" -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" >/dev/null
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp "$source_dir"/fuzz/corpus/* "$corpus"/
"$build_dir/fuzz_names" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
    "$corpus" 2>&1 | tail -n 25
