#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail

PACKAGES=(
  cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev ccache
  libglm-dev libyaml-cpp-dev libsqlite3-dev libfmt-dev
  libmuparser-dev
  libssl-dev clang libclang-rt-14-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev fonts-dejavu-core fonts-dejavu-extra libicu-dev
  libbox2d-dev libtweeny-dev
  libcurl4-openssl-dev libcpp-httplib-dev libzip-dev
  libplist++-dev libplist-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
)

# Peers that bench/ compares against; installed only with --bench and never
# used by the product.
BENCH_PACKAGES=(nlohmann-json3-dev rapidjson-dev libspdlog-dev ffmpeg)
if [ "${1:-}" = "--bench" ]; then PACKAGES+=("${BENCH_PACKAGES[@]}"); fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
