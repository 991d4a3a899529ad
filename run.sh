#!/usr/bin/env bash
# Builds the release configuration and starts the game: a window when a
# display is available, otherwise a headless run.
set -euo pipefail
cd "$(dirname "$0")"
for a in "$@"; do
  if [ "$a" = "--help" ] || [ "$a" = "-h" ]; then
    HELP=1
  fi
done
scripts/setup.sh
BUILD=${WK_RUN_BUILD_DIR:-build/release}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DWK_TESTS=OFF >/dev/null
if ! cmake --build "$BUILD" -j "$(nproc)" --target wreckway wreckway-adserver >"$BUILD/build.log" 2>&1; then
  grep -E 'error' "$BUILD/build.log" | head -n 40
  echo "build failed (full log: $BUILD/build.log)" >&2
  exit 1
fi
ARGS=("$@")
if [ -z "${HELP:-}" ]; then
  has_headless=0
  for a in "$@"; do
    [ "$a" = "--headless" ] && has_headless=1
  done
  if [ $has_headless -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    ARGS+=("--headless")
  fi
fi
exec "$BUILD/app/wreckway" --data data "${ARGS[@]}"
