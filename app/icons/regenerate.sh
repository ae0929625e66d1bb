#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Regenerates the icon files from icon.svg (needs librsvg2-bin, imagemagick and icnsutils).
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for s in 16 32 48 64 128 256 512; do rsvg-convert -w "$s" -h "$s" icon.svg -o "$tmp/$s.png"; done
cp "$tmp/32.png" 32x32.png
cp "$tmp/128.png" 128x128.png
cp "$tmp/256.png" 128x128@2x.png
# The window icon is raw RGBA: keep the PNG in 8-bit RGBA so the build-time decoder gets 4 channels.
for f in 32x32.png 128x128.png 128x128@2x.png; do /usr/bin/convert "$f" -define png:color-type=6 "PNG32:$f"; done
png2icns icon.icns "$tmp/16.png" "$tmp/32.png" "$tmp/128.png" "$tmp/256.png" "$tmp/512.png" >/dev/null
/usr/bin/convert "$tmp/16.png" "$tmp/32.png" "$tmp/48.png" "$tmp/64.png" "$tmp/256.png" icon.ico
