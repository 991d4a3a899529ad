#!/usr/bin/env bash
# Builds the test configuration (ASan + UBSan) and runs every test; the CTest
# summary line is the last line printed.
set -uo pipefail
cd "$(dirname "$0")"
scripts/setup.sh || exit 1
BUILD=${WK_TEST_BUILD_DIR:-build/test}
JOBS=${JOBS:-$(nproc)}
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

# The tests whose code hands work between threads, built again with
# ThreadSanitizer and run: add a test target here when its code does.
TSAN_TESTS=(runtime_core_tests runtime_http_tests sdk_core_tests vendor_tests sdk_ads_tests sdk_crosspromo_tests engine_video_tests)
TSAN_BUILD=${WK_TSAN_BUILD_DIR:-build/tsan}
cmake -S . -B "$TSAN_BUILD" -DCMAKE_BUILD_TYPE=Debug -DWK_TSAN=ON -DWK_TESTS=ON >/dev/null || exit 1
if ! cmake --build "$TSAN_BUILD" -j "$JOBS" --target "${TSAN_TESTS[@]}" >"$TSAN_BUILD/build.log" 2>&1; then
  grep -E 'error|Error' "$TSAN_BUILD/build.log" | head -n 60
  echo "ThreadSanitizer build failed"
  exit 1
fi
for t in "${TSAN_TESTS[@]}"; do
  bin=$(find "$TSAN_BUILD/tests" -name "$t" -type f -perm -u+x | head -n 1)
  if ! TSAN_OPTIONS=halt_on_error=1 "$bin" --gtest_brief=1 >"$TSAN_BUILD/$t.log" 2>&1; then
    tail -n 80 "$TSAN_BUILD/$t.log"
    echo "ThreadSanitizer: $t failed"
    rc=1
  fi
done
grep -vE '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed|tests passed|^Total Test time|^Test project|^Label Time Summary|sec\*proc' "$BUILD/ctest.log" | sed '/^\s*$/d' | tail -n 200
grep -E 'tests passed' "$BUILD/ctest.log" | tail -n 1
exit $rc
