#!/usr/bin/env bash
# Checks that includes run only downwards: each product folder includes its
# own headers and those of the layers below it, nothing else. The build
# enforces the same through each library's include paths; this check also
# covers the files of the system that build does not compile (the Windows
# sources on Linux). Prints each include that runs upward and fails on any.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# A folder, then the folders it may include from (itself first).
layers=(
  "model:model"
  "platform:platform model"
  "messages:messages platform model"
  "safewrite:safewrite messages platform model"
  "mesh:mesh platform model"
  "materialtext:materialtext safewrite messages platform model"
  "archive:archive mesh safewrite messages platform model"
  "commands:commands archive mesh materialtext safewrite messages platform model"
  "app:app commands archive mesh materialtext safewrite messages platform model"
)

bad=0
for entry in "${layers[@]}"; do
  folder=${entry%%:*}
  allowed=" ${entry#*:} "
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
