#!/bin/sh
# Draws the program icon (a page of text under a magnifying glass) at the
# sizes the desktop menus use. Needs ImageMagick. Run from the repository root.
set -eu
out=resources/icons
mkdir -p "$out"
convert -size 256x256 xc:none \
  -fill '#1f6f8b' -draw 'roundrectangle 8,8 247,247 40,40' \
  -fill white -stroke '#0d3b4c' -strokewidth 4 -draw 'polygon 52,36 156,36 196,76 196,220 52,220' \
  -fill '#d7e9ef' -draw 'polygon 156,36 156,76 196,76' \
  -stroke '#8aa7b2' -strokewidth 8 \
  -draw 'line 76,96 172,96' -draw 'line 76,120 172,120' -draw 'line 76,144 140,144' \
  -draw 'line 76,168 120,168' -draw 'line 76,192 112,192' \
  -stroke '#0d3b4c' -strokewidth 18 -draw 'line 196,196 232,232' \
  -fill '#fff4c2' -stroke '#f2a900' -strokewidth 14 -draw 'circle 164,164 164,116' \
  -stroke '#0d3b4c' -strokewidth 9 -draw 'line 136,150 192,150' -draw 'line 136,178 172,178' \
  "$out/tessaly-256.png"
for s in 16 32 48 64 128; do
  convert "$out/tessaly-256.png" -resize ${s}x${s} "$out/tessaly-$s.png"
done
