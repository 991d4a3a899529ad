#!/usr/bin/env bash
# Builds the test configuration (ASan + UBSan) and runs every test; the CTest
# summary line is the last line printed.
set -uo pipefail
cd "$(dirname "$0")"
scripts/setup.sh || exit 1
BUILD=${WK_TEST_BUILD_DIR:-build/test}
JOBS=$(nproc)
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DWK_SANITIZE=ON -DWK_TESTS=ON >/dev/null || exit 1
if ! cmake --build "$BUILD" -j "$JOBS" >"$BUILD/build.log" 2>&1; then
  grep -E 'error|Error' "$BUILD/build.log" | head -n 60
  echo "build failed"
  exit 1
fi
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$BUILD" && ctest --output-on-failure -j "$JOBS" --timeout 600 "$@") >"$BUILD/ctest.log" 2>&1
rc=$?
grep -vE '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed|tests passed|^Total Test time|^Test project|^Label Time Summary|sec\*proc' "$BUILD/ctest.log" | sed '/^\s*$/d' | tail -n 200
grep -E 'tests passed' "$BUILD/ctest.log" | tail -n 1
exit $rc
