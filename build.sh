#!/usr/bin/env bash
# Set-up, build, run and test on Debian 12.
#   bash build.sh run    install what is missing, build, start the application
#   bash build.sh test   install what is missing, build, run every test
#   bash build.sh bench  install what is missing, build (optimised), run the benchmarks
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  firebird-dev firebird3.0-server-core firebird3.0-utils firebird3.0-server
  libzip-dev unzip
  libsodium-dev
  libqscintilla2-qt6-dev
  qt6-translations-l10n tango-icon-theme
  qt6-declarative-dev
  poppler-utils
)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    # The packaged Firebird server is not needed as a service (folders open with the embedded
    # engine; tests start their own server): keep its install from starting one.
    local policy=""
    if [ ! -e /usr/sbin/policy-rc.d ]; then
      policy=/usr/sbin/policy-rc.d
      printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
      $sudo chmod +x "$policy"
    fi
    local status=0
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" || status=$?
    if [ -n "$policy" ]; then $sudo rm -f "$policy"; fi
    if [ "$status" -ne 0 ]; then exit "$status"; fi
  fi
}

build() {
  local dir=$1 type=$2
  local launcher=()
  # A compiler cache, when the machine has one, makes rebuilds of several checkouts cheap.
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${launcher[@]}" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
}

case "${1:-}" in
  run)
    install_missing
    build build RelWithDebInfo
    exec build/bin/navette
    ;;
  test)
    install_missing
    build build RelWithDebInfo
    cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
    ;;
  bench)
    install_missing
    build build-release Release
    for b in build-release/bench/bench_*; do [ -x "$b" ] && "$b"; done
    ;;
  *)
    echo "usage: bash build.sh run|test|bench" >&2
    exit 2
    ;;
esac
