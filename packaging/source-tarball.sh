#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes <package>-<version>.tar.xz of the project's files as they stand in the work tree (tracked
# files with their uncommitted edits and new files that git does not ignore), rooted at
# <package>-<version>/. Owners, modes and times are fixed (the times to the changelog's newest
# date), so the same files give the same bytes.
# Usage: packaging/source-tarball.sh <output directory>; prints the tarball's path.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 <output directory>" >&2; exit 2; }
source_dir=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)

changelog=$source_dir/debian/changelog
package=$(sed -n '1s/ .*//p' "$changelog")
version=$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$changelog")
epoch=$(date -d "$(sed -n 's/^ -- .*>  //p' "$changelog" | head -n 1)" +%s)
name=$package-$version

cd "$source_dir"
git rev-parse --show-toplevel >/dev/null 2>&1 || { echo "$0: $source_dir is not a git work tree" >&2; exit 1; }
# Files that exist (a deletion not yet committed is left out).
git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' path; do
  if [ -e "$path" ] || [ -L "$path" ]; then printf '%s\0' "$path"; fi
done | LC_ALL=C sort -zu >"$out/$name.files"
LC_ALL=C tar --create --null --no-recursion --files-from="$out/$name.files" \
  --transform="s,^,$name/," --sort=name --format=gnu \
  --owner=0 --group=0 --numeric-owner --mode=u+rw,go-w --mtime="@$epoch" |
  xz -6 --threads=1 >"$out/$name.tar.xz.tmp"
rm -f "$out/$name.files"
mv "$out/$name.tar.xz.tmp" "$out/$name.tar.xz"
echo "$out/$name.tar.xz"
