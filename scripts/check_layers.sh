#!/usr/bin/env bash
# Fails when a source file includes a header of a folder its layer may not use
# (Qt among them), writes a project header in angle brackets, or sits where no
# layer holds it. The include path lets any header reach any other, so the
# build alone does not hold the layering. The rules are scripts/layers.txt.
#
#   bash scripts/check_layers.sh [TREE]   # TREE: the source tree, default this one
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rules=$here/layers.txt
root=$(cd "${1:-$here/..}" && pwd)
cd "$root"

declare -A uses=() qt=()
rows=()
closed=()
project=""
notqt=" "
n=0
while read -r first second rest || [ -n "${first:-}" ]; do
  n=$((n + 1))
  [[ -z ${first:-} || $first == \#* ]] && continue
  case $first in
  closed) closed+=($second $rest) ;;
  project) project=" $second $rest " ;;
  not-qt) notqt+="$second $rest " ;;
  *)
    case ${second:-} in
    qt) qt[$first]=1 ;;
    no-qt) qt[$first]=0 ;;
    *)
      echo "$rules:$n: a row is <folder> <qt|no-qt> <folders...>" >&2
      exit 2
      ;;
    esac
    uses[$first]=$rest
    rows+=("$first")
    ;;
  esac
done <"$rules"

# The row that checks a file: the longest row folder that holds it (none: the
# file is outside every layer, or in a folder that has no row).
row_of() {
  local dir=$1
  ROW=""
  while [[ $dir == */* ]]; do
    dir=${dir%/*}
    if [ -n "${uses[$dir]+x}" ]; then
      ROW=$dir
      return
    fi
  done
}

# The project folder an include names: its first part, or its first two when
# those have a row of their own (game/model/..., tools/peer/...).
target_of() {
  local path=$1 first=${1%%/*} rest
  rest=${path#*/}
  TARGET=$first
  if [ "$rest" != "$path" ] && [[ $rest == */* ]] && [ -n "${uses[$first/${rest%%/*}]+x}" ]; then
    TARGET=$first/${rest%%/*}
  fi
}

# A header in angle brackets is Qt's when it is <Q...> or a lower-case
# compatibility header <q....h>, unless the rules name it as another's.
is_qt() {
  [[ $1 == Q* ]] && return 0
  [[ $1 =~ ^q[a-z0-9_]*\.h$ ]] && [[ $notqt != *" $1 "* ]]
}

bad=0
fail() {
  echo "$1" >&2
  bad=1
}

# A closed folder holds only folders, and each of them has a row.
for c in "${closed[@]}"; do
  [ -d "$c" ] || continue
  for d in "$c"/*/; do
    d=${d%/}
    [ -d "$d" ] || continue
    [ -n "${uses[$d]+x}" ] || fail "$d/: a folder of $c/ that is not in the layer order (add its row to scripts/layers.txt)"
  done
  for f in "$c"/*.h "$c"/*.hpp "$c"/*.cpp "$c"/*.cc; do
    [ -e "$f" ] || continue
    fail "$f: a source file directly in $c/: it belongs in one of its folders"
  done
done

existing=()
for r in "${rows[@]}"; do
  [ -d "$r" ] && existing+=("$r")
done

declare -A row_for=()
check() {
  local file=$1 lineno=$2 line=$3 layer kind path first dir target allowed
  [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]] || return 0
  kind=${BASH_REMATCH[1]}
  path=${BASH_REMATCH[2]}
  if [ -z "${row_for[$file]+x}" ]; then
    row_of "$file"
    row_for[$file]=$ROW
  fi
  layer=${row_for[$file]}
  [ -n "$layer" ] || return 0
  first=${path%%/*}
  if [ "$kind" = "<" ]; then
    if is_qt "$path" && [ "${qt[$layer]}" = 0 ]; then
      fail "$file:$lineno: includes <$path>: $layer/ may not use Qt"
    fi
    if [ "$first" != "$path" ] && [[ $project == *" $first "* ]]; then
      fail "$file:$lineno: includes <$path>: a project header: write it in quotes"
    fi
    return 0
  fi
  # A path that climbs is taken from the including file's folder.
  if [[ $path == ../* ]]; then
    dir=$(dirname "$file")
    path=$(realpath -m --relative-to="$root" "$dir/$path")
    first=${path%%/*}
  fi
  [ "$first" = "$path" ] && return 0 # beside the including file
  [[ $project == *" $first "* ]] || return 0
  target_of "$path"
  allowed=" $layer ${uses[$layer]} "
  if [[ $allowed != *" $TARGET "* && $allowed != *" ${TARGET%%/*} "* ]]; then
    fail "$file:$lineno: includes \"$path\": $layer/ may not use $TARGET/"
  fi
}

if [ ${#existing[@]} -gt 0 ]; then
  # One grep over every file of every layer: file:line:text.
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    check "$file" "${rest%%:*}" "${rest#*:}"
  done < <(find "${existing[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) \
    -print0 | sort -zu | xargs -0r grep -nHE '^[[:space:]]*#[[:space:]]*include' || true)
fi

if [ "$bad" != 0 ]; then
  echo "layer check failed (the rules: scripts/layers.txt)" >&2
  exit 1
fi
echo "layers: ok"
