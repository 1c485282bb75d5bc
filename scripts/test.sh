#!/usr/bin/env bash
# Installs what is missing, builds Tavrin with warnings as errors and runs every test: once in a
# plain build, the Windows pieces under Wine included, and the Windows program built with Qt for
# Windows (which the first run builds and keeps in ~/.cache/tavrin-tests), once more built with
# AddressSanitizer and UndefinedBehaviorSanitizer, and the tests whose threads meet the window's
# built with ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
# The windows tests and converter_static_4_1 take their converters from the npm registry. Node.js from elsewhere brings
# its own npm, which Debian's npm package would clash with.
command -v npm >/dev/null || install_missing npm
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIN_WERROR=ON \
    -DTAVRIN_WINDOWS_APP_TESTS=ON >/dev/null
cmake --build build/test -j"$(nproc)"
ctest --test-dir build/test --output-on-failure -j"$(nproc)"

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DTAVRIN_WERROR=ON -DTAVRIN_SANITIZE=ON >/dev/null
cmake --build build/sanitize -j"$(nproc)"
# The windows tests run Windows programs under Wine, which the sanitizers do not reach.
ctest --test-dir build/sanitize --output-on-failure -j"$(nproc)" --label-exclude 'tree_check|windows'

# The batch, the searches and the download against the window's thread, under ThreadSanitizer (see
# TSAN_OPTIONS in tests/CMakeLists.txt for what it leaves to Qt's own libraries).
cmake -S . -B build/threads -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIN_WERROR=ON \
    -DTAVRIN_SANITIZE_THREADS=ON >/dev/null
cmake --build build/threads -j"$(nproc)" --target threaded_tests
ctest --test-dir build/threads --output-on-failure -j"$(nproc)" -L threads
