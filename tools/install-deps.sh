#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian 12 packages needed to build, run and test the client.
# Usage: tools/install-deps.sh [--runtime-only | --bench]
# --runtime-only: what building the client alone needs (the "client" preset, -DBUILD_TESTING=OFF).
# --bench adds the peers bench/run measures the client against and perf for bench/profile
# (not needed by CI's smoke pass).
set -euo pipefail

build_pkgs=(
  build-essential cmake ninja-build pkg-config clang-format gettext
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev nlohmann-json3-dev libbrotli-dev libicu-dev
  librsvg2-bin imagemagick
)
# A test whose tool is missing fails, so every tool a test starts is listed here.
test_pkgs=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev nodejs
  python3 xvfb xauth openbox xdotool x11-utils wmctrl xclip dbus dbus-x11
  bubblewrap xdg-dbus-proxy webkit2gtk-driver desktop-file-utils appstream libgtk-3-bin
  clang-14 libclang-rt-14-dev
  at-spi2-core python3-gi gir1.2-atspi-2.0 libxres1
  sway grim wl-clipboard xwayland swaybg libwayland-dev libxkbcommon-dev wayland-protocols
  libwayland-bin locales xsettingsd
  # test_webdriver_clients.py: the README's Selenium snippet (WebdriverIO comes from npm)
  python3-selenium
  # the second back end, built and tested beside the default one: GTK 4 and WebKitGTK 6.0
  libgtk-4-dev libwebkitgtk-6.0-dev
  # the hostile-page suite's small data volume (a tmpfs it mounts and unmounts)
  mount
  # the GNOME and KDE display servers of the end-to-end tests: a headless GNOME Shell (with
  # gjs, mutter and about 80 libraries) and a headless KWin (with Qt 5, KDE Frameworks and
  # about 130 more), and the protocol file of KWin's fake input device for vask-wl-input
  gnome-shell mutter kwin-wayland plasma-wayland-protocols
  # packaging/check-package.sh: the Debian and RPM builds and their checkers
  git xz-utils debhelper dpkg-dev fakeroot lintian rpm rpmlint debugedit elfutils appstream-util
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
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# npm installs WebdriverIO into the build tree for the end-to-end tests (e2e.webdriverio_install).
# Where Node.js came with its own npm, Debian's npm would fight it: only when npm is missing.
if [ "${1:-}" != "--runtime-only" ] && ! command -v npm >/dev/null; then
  $sudo apt-get install -y --no-install-recommends npm
fi

# The end-to-end tests also run under a German locale.
if [ "${1:-}" != "--runtime-only" ] && ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  $sudo sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen
fi
