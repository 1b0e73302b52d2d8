#!/usr/bin/env bash
# The layer check passes on the tree as it is, and fails, naming the file and
# the rule, on each breach planted into a copy of it (one at a time).
#   bash tests/scripts/LayerCheckTest.sh [SOURCE_TREE]
set -euo pipefail
top=$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/../..}" && pwd)
check=$top/scripts/check_layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

if ! out=$(bash "$check" "$top" 2>&1); then
  echo "FAIL: the tree itself does not pass:"
  echo "$out"
  exit 1
fi

tree=$work/tree
mkdir "$tree"
for d in support rules protocol platform framework game tools; do
  cp -r "$top/$d" "$tree/"
done

# run <name> <expected: ok or a line the check must print>
run() {
  local name=$1 want=$2 out rc=0
  out=$(bash "$check" "$tree" 2>&1) || rc=$?
  if [ "$want" = ok ]; then
    if [ $rc != 0 ]; then
      echo "FAIL: $name: the check failed:"
      echo "$out"
      failures=$((failures + 1))
    fi
  elif [ $rc != 1 ] || ! grep -qxF -- "$want" <<<"$out"; then
    echo "FAIL: $name: wanted exit 1 and the line"
    echo "  $want"
    echo "got exit $rc and:"
    echo "$out"
    failures=$((failures + 1))
  fi
}

# A file of one include planted in a folder of the copy, checked, then taken
# away: folder | include | what the check must say ("ok": it passes).
while IFS='|' read -r folder include want; do
  [ -n "$folder" ] || continue
  file=$folder/Planted.h
  printf '%s\n' "$include" >"$tree/$file"
  [ "$want" = ok ] || want="$file:1: $want"
  run "$file: $include" "$want"
  rm "$tree/$file"
done <<'CASES'
protocol|#include <QString>|includes <QString>: protocol/ may not use Qt
protocol|#include <qstring.h>|includes <qstring.h>: protocol/ may not use Qt
rules|#include <QtCore/qstring.h>|includes <QtCore/qstring.h>: rules/ may not use Qt
tools/peer|#include <qglobal.h>|includes <qglobal.h>: tools/peer/ may not use Qt
support|#include <qrencode.h>|ok
platform|#include <qstring.h>|ok
tools/peer|#include "framework/GameApp.h"|includes "framework/GameApp.h": tools/peer/ may not use framework/
tools/peer|#include "rules/CardRule.h"|includes "rules/CardRule.h": tools/peer/ may not use rules/
tools/tableserver|#include "framework/GameApp.h"|includes "framework/GameApp.h": tools/tableserver/ may not use framework/
tools/tableserver|#include "tools/fakelobby/FakeLobby.h"|includes "tools/fakelobby/FakeLobby.h": tools/tableserver/ may not use tools/
tools/tableserver|#include "tools/peer/ServerWire.h"|ok
tools/fakelobby|#include "game/model/GameState.h"|includes "game/model/GameState.h": tools/ may not use game/model/
tools/fakelobby|#include "framework/GameApp.h"|ok
support|#include "protocol/Body.h"|includes "protocol/Body.h": support/ may not use protocol/
game/model|#include "game/net/Connection.h"|includes "game/net/Connection.h": game/model/ may not use game/net/
game/paint|#include "game/net/Connection.h"|includes "game/net/Connection.h": game/paint/ may not use game/net/
game/net|#include "../table/TableView.h"|includes "game/table/TableView.h": game/net/ may not use game/table/
game/net|#include <support/Fmt.h>|includes <support/Fmt.h>: a project header: write it in quotes
game/app|#include "game/panes/PlayerView.h"|ok
CASES

# A folder of game/ that the order does not hold, and a file loose in game/.
mkdir "$tree/game/effects"
touch "$tree/game/effects/Glow.h"
run "a folder outside the order" "game/effects/: a folder of game/ that is not in the layer order (add its row to scripts/layers.txt)"
rm -r "$tree/game/effects"
touch "$tree/game/Loose.cpp"
run "a loose source file" "game/Loose.cpp: a source file directly in game/: it belongs in one of its folders"
rm "$tree/game/Loose.cpp"

# The scene's row sits between paint/ and anim/.
mkdir -p "$tree/game/scene"
printf '#include "game/paint/CardGeometry.h"\n#include "game/model/GameState.h"\n' >"$tree/game/scene/Scene.h"
printf '#include "game/scene/Scene.h"\n' >"$tree/game/anim/Planted.h"
run "the scene over paint/ and model/, anim/ over the scene" ok
printf '#include "game/anim/Timing.h"\n' >"$tree/game/scene/Planted.h"
run "the scene over anim/" "game/scene/Planted.h:1: includes \"game/anim/Timing.h\": game/scene/ may not use game/anim/"
rm "$tree/game/scene/Scene.h" "$tree/game/scene/Planted.h" "$tree/game/anim/Planted.h"
run "the copy with every breach taken away" ok

if [ $failures != 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "layer check: every case as expected"
