#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs a build into a scratch DESTDIR (no root; the system is not touched) and checks the
# desktop entry, AppStream metainfo and icons there as a desktop would read them.
# Usage: packaging/check-staged.sh <build directory> <project version>
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 <build directory> <project version>" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR="$stage" cmake --install "$1" --prefix /usr >/dev/null
shopt -s nullglob
entries=("$stage"/usr/share/applications/*.desktop)
shopt -u nullglob
[ ${#entries[@]} -eq 1 ] || { echo "expected one desktop entry, found ${#entries[@]}" >&2; exit 1; }
identifier=$(basename "${entries[0]}" .desktop)

desktop-file-validate "${entries[0]}"
appstreamcli validate-tree --no-net "$stage"
PYTHONDONTWRITEBYTECODE=1 python3 "$here/check_package.py" files "$stage" "$identifier" "$2"
