#!/usr/bin/env bash
# Fails when a source file includes a header of a folder its layer may not
# use, or writes a project header in angle brackets. The include path lets any
# header reach any other, so the build alone does not hold the layering; the
# rows below are design.md's Shape table.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

# folder -> the project folders it may include from (itself always), and
# whether it may include Qt. A folder with a row of its own (a subfolder) is
# checked by that row, not by its parent's; a row whose folder does not exist
# is skipped. Naming a folder names its subfolders too (whoever may use
# framework/ may use framework/controls/; game/app/ may use all of game/).
declare -A uses=(
  [support]=""
  [rules]="support"
  [protocol]="rules support"
  [platform]="support"
  # framework/ and its controls are one library: they use each other.
  [framework]="platform protocol support"
  [framework/controls]="framework platform protocol support"
  # game/ as a whole (and the files directly in it); inside it a folder uses
  # only those before it in the order model, net, paint, anim, table, dialogs,
  # panes, app (app/ all).
  [game]="framework platform protocol rules support"
  [game/model]="framework platform protocol rules support"
  [game/net]="game/model framework platform protocol rules support"
  [game/paint]="game/model framework platform protocol rules support"
  [game/anim]="game/model game/paint framework platform protocol rules support"
  [game/table]="game/model game/net game/paint game/anim framework platform protocol rules support"
  [game/dialogs]="game/model game/net game/paint game/anim game/table framework platform protocol rules support"
  [game/panes]="game/model game/net game/paint game/anim game/table game/dialogs framework platform protocol rules support"
  [game/app]="game framework platform protocol rules support"
  # The gallery is a program of its own over the whole game, as app/ is.
  [game/gallery]="game framework platform protocol rules support"
  [tools]="framework platform protocol rules support"
  # The table server and its robot client speak through protocol/, never the framework.
  [tools/tableserver]="tools protocol rules support"
)
declare -A qt=([support]=0 [rules]=0 [protocol]=0 [platform]=1 [framework]=1 [framework/controls]=1
  [game]=1 [game/model]=1 [game/net]=1 [game/paint]=1 [game/anim]=1 [game/table]=1 [game/dialogs]=1
  [game/panes]=1 [game/app]=1 [game/gallery]=1 [tools]=1 [tools/tableserver]=0)
order="support rules protocol platform framework framework/controls game game/model game/net game/paint
  game/anim game/table game/dialogs game/panes game/app game/gallery tools tools/tableserver"
project="support rules protocol platform framework game tools tests bench fuzz res"

# The project folder an include names: its first part, or its first two
# when those have a row of their own (game/model/..., framework/controls/...).
target_of() {
  local path=$1 first=${1%%/*} rest two
  rest=${path#*/}
  if [ "$rest" != "$path" ] && [[ $rest == */* ]]; then
    two="$first/${rest%%/*}"
    if [ -n "${uses[$two]+x}" ]; then
      echo "$two"
      return
    fi
  fi
  echo "$first"
}

# The row that checks a file: the longest row folder that holds it.
row_of() {
  local file=$1 dir
  dir=$(dirname "$file")
  while [ "$dir" != "." ]; do
    if [ -n "${uses[$dir]+x}" ]; then
      echo "$dir"
      return
    fi
    dir=$(dirname "$dir")
  done
}

bad=0
check_file() {
  local file=$1 layer=$2 allowed dir hit lineno line kind path target first
  allowed=" $layer ${uses[$layer]} "
  dir=$(dirname "$file")
  while IFS= read -r hit; do
    lineno=${hit%%:*}
    line=${hit#*:}
    [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]] || continue
    kind=${BASH_REMATCH[1]}
    path=${BASH_REMATCH[2]}
    first=${path%%/*}
    if [ "$kind" = "<" ]; then
      if [[ $path =~ ^Q ]] && [ "${qt[$layer]}" = 0 ]; then
        echo "$file:$lineno: includes <$path>: $layer/ may not use Qt" >&2
        bad=1
      fi
      if [ "$first" != "$path" ] && [[ " $project " == *" $first "* ]]; then
        echo "$file:$lineno: includes <$path>: a project header: write it in quotes" >&2
        bad=1
      fi
      continue
    fi
    # A path that climbs is taken from the including file's folder.
    if [[ $path == ../* ]]; then
      path=$(realpath -m --relative-to="$top" "$dir/$path")
      first=${path%%/*}
    fi
    [ "$first" = "$path" ] && continue # beside the including file
    [[ " $project " == *" $first "* ]] || continue
    # A subfolder with a row is a folder of its own: game/model/ is not game/.
    target=$(target_of "$path")
    if [[ $allowed != *" $target "* && $allowed != *" ${target%%/*} "* ]]; then
      echo "$file:$lineno: includes \"$path\": $layer/ may not use $target/" >&2
      bad=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file" || true)
}

for layer in $order; do
  [ -d "$layer" ] || continue
  while IFS= read -r -d '' file; do
    [ "$(row_of "$file")" = "$layer" ] || continue # a subfolder with its own row checks it
    check_file "$file" "$layer"
  done < <(find "$layer" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) -print0)
done
if [ "$bad" != 0 ]; then
  echo "layer check failed (see design.md, Shape)" >&2
  exit 1
fi
echo "layers: ok"
