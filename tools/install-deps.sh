#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test the client.
# Usage: tools/install-deps.sh [--runtime-only | --bench]
# --bench adds the peers bench/run measures the client against and perf for bench/profile
# (not needed by CI's smoke pass).
set -euo pipefail

build_pkgs=(
  build-essential cmake ninja-build pkg-config clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev libbrotli-dev libicu-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  librsvg2-bin imagemagick
)
test_pkgs=(
  python3 xvfb xauth openbox xdotool x11-utils wmctrl xclip dbus dbus-x11
  bubblewrap xdg-dbus-proxy webkit2gtk-driver desktop-file-utils appstream
  clang-14 libclang-rt-14-dev
  at-spi2-core python3-gi gir1.2-atspi-2.0
)
bench_pkgs=(
  chromium linux-perf
)

pkgs=("${build_pkgs[@]}")
[ "${1:-}" = "--runtime-only" ] || pkgs+=("${test_pkgs[@]}")
[ "${1:-}" != "--bench" ] || pkgs+=("${bench_pkgs[@]}")

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
