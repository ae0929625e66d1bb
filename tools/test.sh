#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs every test: the unit tests, the unit tests again under ASan+UBSan,
# and the end-to-end tests against the real client: on a private X display under a German
# locale, on a private sway (Wayland) under both locales, on a private GNOME Shell (Wayland,
# where the client draws its own decorations), on a private KWin (KDE's Wayland compositor) and
# the sanitised client on X; then the client built with GTK 4 and WebKitGTK 6.0 instead, its unit
# tests and the end-to-end tests on X (German locale) and sway.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh

jobs=$(nproc)
if [ "${CI:-}" = "true" ]; then main=ci; asan=asan-ci; else main=default; asan=asan; fi

cmake --preset "$main"
cmake --build --preset "$main" -j "$jobs"
ctest --test-dir "build/$main" -L unit --output-on-failure -j "$jobs"

cmake --preset "$asan"
cmake --build --preset "$asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "build/$asan" -L unit --output-on-failure -j "$jobs"

e2e_jobs=$(( jobs > 4 ? 4 : jobs ))
VASK_E2E_DISPLAY=x11 VASK_E2E_LOCALE=de_DE.UTF-8 \
  ctest --test-dir "build/$main" -L e2e --output-on-failure -j "$e2e_jobs"
VASK_E2E_DISPLAY=wayland VASK_E2E_LOCALE=C.UTF-8 \
  ctest --test-dir "build/$main" -L e2e --output-on-failure -j "$e2e_jobs"
VASK_E2E_DISPLAY=wayland VASK_E2E_LOCALE=de_DE.UTF-8 \
  ctest --test-dir "build/$main" -L e2e --output-on-failure -j "$e2e_jobs"
VASK_E2E_DISPLAY=gnome VASK_E2E_LOCALE=C.UTF-8 \
  ctest --test-dir "build/$main" -L e2e --output-on-failure -j "$e2e_jobs"
VASK_E2E_DISPLAY=kwin VASK_E2E_LOCALE=de_DE.UTF-8 \
  ctest --test-dir "build/$main" -L e2e --output-on-failure -j "$e2e_jobs"

# End-to-end again against the sanitised client; the engine's libraries are not instrumented.
ASAN_OPTIONS=detect_leaks=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tools/ubsan-engine.supp \
  VASK_E2E_TIMEOUT_SCALE=2 VASK_E2E_DISPLAY=x11 VASK_E2E_LOCALE=C.UTF-8 \
  ctest --test-dir "build/$asan" -L e2e --output-on-failure -j "$e2e_jobs"

# The second back end: GTK 4 and WebKitGTK 6.0.
if [ "${CI:-}" = "true" ]; then gtk4=gtk4-ci; else gtk4=gtk4; fi
cmake --preset "$gtk4"
cmake --build --preset "$gtk4" -j "$jobs"
ctest --test-dir "build/$gtk4" -L unit --output-on-failure -j "$jobs"
VASK_E2E_DISPLAY=x11 VASK_E2E_LOCALE=de_DE.UTF-8 \
  ctest --test-dir "build/$gtk4" -L e2e --output-on-failure -j "$e2e_jobs"
VASK_E2E_DISPLAY=wayland VASK_E2E_LOCALE=C.UTF-8 \
  ctest --test-dir "build/$gtk4" -L e2e --output-on-failure -j "$e2e_jobs"
