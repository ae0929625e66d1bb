#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the client (installing the Debian packages it needs when missing) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --runtime-only
cmake --preset client >/dev/null
cmake --build --preset client --target vask-ops-desktop
exec build/client/app/src/vask-ops-desktop "$@"
