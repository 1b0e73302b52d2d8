#!/usr/bin/env bash
# The README's picture of the main window: skin1's whole window on a 1920x1080
# screen, mid-round, scaled by the gallery to 1280 px wide, into docs/window.png. Builds
# nothing: run it after a build (build/game/vusk-gallery), then commit the
# picture.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
gallery=build/game/vusk-gallery
if [ ! -x "$gallery" ]; then
  echo "gallery-readme: $gallery is missing: build first" >&2
  exit 1
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
mkdir -p docs
QT_QPA_PLATFORM=offscreen "$gallery" --out "$out" --only window --readme docs/window.png
echo "docs/window.png written"
