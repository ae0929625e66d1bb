#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Adds "SPDX-License-Identifier: MIT" in the file's own comment syntax to every tracked source
# file that has no SPDX line yet, at the top (after a #! line or an XML declaration); the
# AppStream metadata is CC0-1.0, as it says itself (metadata_license). Files that
# must stay byte for byte (the start page, test data and fixtures, fuzz corpora, icons,
# screenshots) and formats without comments (JSON) are left alone. Running it again changes
# nothing.
# Usage: tools/spdx-headers.sh [--check]   (--check: list the files that lack the line, change
# nothing, exit 1 if there are any)
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
[ "${1:-}" = "--check" ] && check=true

tag="SPDX-License-Identifier: MIT"

# The comment line for a file, or nothing for a file that is left alone.
comment_for() {
  case "$1" in
    desktop-ui/* | app/tests/data/* | app/tests/unit/content/frontend_fixture/* | fuzz/corpus/* | \
      app/icons/*.png | app/icons/*.icns | app/icons/*.ico | app/icons/*.svg | \
      packaging/screenshots/* | LICENSE | debian/changelog | debian/copyright | debian/source/*)
      return ;;
    *.c | *.cpp | *.h | *.h.in | *.inc | *.js) echo "// $tag" ;;
    *.py | *.sh | *.cmake | */CMakeLists.txt | CMakeLists.txt | *.spec | *.toml | \
      *.desktop.in | *.supp | *.lintian-overrides | debian/rules | debian/control | .clang-format | \
      .gitignore | \
      .ci/run | bench/run | fuzz/run | */run)
      echo "# $tag" ;;
    *.metainfo.xml.in | packaging/metainfo.xml.in) echo "<!-- SPDX-License-Identifier: CC0-1.0 -->" ;;
    *.xml.in) echo "<!-- $tag -->" ;;
    *.1.in) echo ".\\\" $tag" ;;
  esac
}

missing=0
while IFS= read -r -d '' file; do
  [ -f "$file" ] && ! [ -L "$file" ] || continue
  line=$(comment_for "$file")
  [ -n "$line" ] || continue
  head -n 5 "$file" | grep -q 'SPDX-License-Identifier:' && continue
  missing=$((missing + 1))
  if $check; then
    echo "$file"
    continue
  fi
  first=$(head -n 1 "$file")
  tmp=$(mktemp "$file.XXXXXX")
  case "$first" in
    '#!'* | '<?xml'*) { printf '%s\n%s\n' "$first" "$line"; tail -n +2 "$file"; } >"$tmp" ;;
    *) { printf '%s\n' "$line"; cat "$file"; } >"$tmp" ;;
  esac
  chmod --reference="$file" "$tmp"
  mv "$tmp" "$file"
  echo "added: $file"
done < <(git ls-files -z --cached --others --exclude-standard)
if $check && [ "$missing" -gt 0 ]; then
  echo "$missing files lack an SPDX line (tools/spdx-headers.sh adds it)" >&2
  exit 1
fi
