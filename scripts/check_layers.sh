#!/usr/bin/env bash
# Fails when a source file includes a header of a folder its layer may not
# use. The include path lets any header reach any other, so the build alone
# does not hold the layering; the rows below are design.md's Shape table.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

# folder -> the project folders it may include from (itself always), and
# whether it may include Qt.
declare -A uses=(
  [support]=""
  [rules]="support"
  [platform]="support"
  [framework]="platform support"
  [game]="framework platform rules support"
  [tools]="framework platform rules support"
)
declare -A qt=([support]=0 [rules]=0 [platform]=1 [framework]=1 [game]=1 [tools]=1)
project="support rules platform framework game tools tests bench fuzz res"

bad=0
for layer in support rules platform framework game tools; do
  [ -d "$layer" ] || continue
  allowed=" $layer ${uses[$layer]} "
  while IFS= read -r -d '' file; do
    dir=$(dirname "$file")
    while IFS= read -r hit; do
      lineno=${hit%%:*}
      line=${hit#*:}
      [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]] || continue
      kind=${BASH_REMATCH[1]}
      path=${BASH_REMATCH[2]}
      if [ "$kind" = "<" ]; then
        if [[ $path =~ ^Q ]] && [ "${qt[$layer]}" = 0 ]; then
          echo "$file:$lineno: includes <$path>: $layer/ may not use Qt" >&2
          bad=1
        fi
        continue
      fi
      # A path that climbs is taken from the including file's folder.
      if [[ $path == ../* ]]; then
        path=$(realpath -m --relative-to="$top" "$dir/$path")
      fi
      first=${path%%/*}
      [ "$first" = "$path" ] && continue # beside the including file
      [[ " $project " == *" $first "* ]] || continue
      if [[ $allowed != *" $first "* ]]; then
        echo "$file:$lineno: includes \"$path\": $layer/ may not use $first/" >&2
        bad=1
      fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file" || true)
  done < <(find "$layer" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) -print0)
done
if [ "$bad" != 0 ]; then
  echo "layer check failed (see design.md, Shape)" >&2
  exit 1
fi
echo "layers: ok"
