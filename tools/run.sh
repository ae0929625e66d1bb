#!/usr/bin/env bash
# Builds the client (installing the Debian packages it needs when missing) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --runtime-only
cmake --preset default >/dev/null
cmake --build --preset default --target vask-ops-desktop
exec build/default/app/src/vask-ops-desktop "$@"
