#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Puts WebdriverIO 9 into the given folder of the build tree for test_webdriver_clients.py, once.
set -euo pipefail
dir=$1
if [ -f "$dir/node_modules/webdriverio/package.json" ] &&
  node -e 'process.exit(require(process.argv[1]).version.startsWith("9.") ? 0 : 1)' \
    "$dir/node_modules/webdriverio/package.json"; then
  echo "install_webdriverio: WebdriverIO $(node -p 'require(process.argv[1]).version' \
    "$dir/node_modules/webdriverio/package.json") is in $dir"
  exit 0
fi
command -v npm >/dev/null || { echo "install_webdriverio: npm is missing (tools/install-deps.sh installs it)" >&2; exit 1; }
mkdir -p "$dir"
# Its own package.json keeps npm from looking for a project further up.
[ -f "$dir/package.json" ] || echo '{"private": true}' >"$dir/package.json"
npm install --prefix "$dir" --no-audit --no-fund --loglevel=error 'webdriverio@9'
echo "install_webdriverio: installed WebdriverIO $(node -p 'require(process.argv[1]).version' \
  "$dir/node_modules/webdriverio/package.json") into $dir"
