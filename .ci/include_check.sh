#!/usr/bin/env bash
# Checks that includes run only downwards: each product folder includes its
# own headers and those of the layers below it, nothing else, the layers
# being those of cmake/layers.txt (the one place their order is written; the
# build links each folder's library by the same list and so enforces it
# through the include paths). This check also covers the files of the system
# that build does not compile (the Windows sources on Linux), and that every
# folder of sources is a layer. Prints each include that runs upward and
# fails on any.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# Each layer and the layers directly below it.
declare -A below=()
order=()
while IFS= read -r line; do
  [[ $line =~ ^([a-z]+):(.*)$ ]] || continue
  below[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
  order+=("${BASH_REMATCH[1]}")
done <cmake/layers.txt

bad=0
# The layers a folder reaches, itself first.
reach() {
  local seen=" $1 " todo=($1) next
  while ((${#todo[@]})); do
    next=${todo[0]}
    todo=("${todo[@]:1}")
    [[ -v below[$next] ]] || continue
    for layer in ${below[$next]}; do
      [[ $seen == *" $layer "* ]] && continue
      seen+="$layer "
      todo+=("$layer")
    done
  done
  echo "$seen"
}

for layer in "${order[@]}"; do
  for under in ${below[$layer]}; do
    if [[ ! -v below[$under] ]]; then
      echo ".ci/include_check.sh: cmake/layers.txt puts $under/ below $layer/, but $under/ is not one of its layers" >&2
      bad=1
    fi
  done
done

# Every folder of product sources is a layer.
for folder in */; do
  folder=${folder%/}
  case $folder in tests | fuzz | bench | examples | docs | build | cmake) continue ;; esac
  compgen -G "$folder/*.[ch]*" >/dev/null || continue
  if [[ ! -v below[$folder] ]]; then
    echo ".ci/include_check.sh: $folder/ holds sources but is not a layer of cmake/layers.txt" >&2
    bad=1
  fi
done

for folder in "${order[@]}"; do
  allowed=$(reach "$folder")
  while IFS= read -r hit; do
    file=${hit%%:*}
    included=$(sed -E 's/.*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"${hit#*:}")
    if [[ $included != */* || $allowed != *" ${included%%/*} "* ]]; then
      echo ".ci/include_check.sh: $file includes \"$included\", which is not in a layer below $folder/" >&2
      bad=1
    fi
  done < <(grep -HE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$folder"/*.h "$folder"/*.cpp "$folder"/*.in 2>/dev/null || true)
done
exit $bad
