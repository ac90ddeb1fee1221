#!/usr/bin/env bash
# Runs every recipe of the README, so that none can go stale: each shell block
# after a "<!-- recipe: S1 S2 ... -->" line, one command a line, in a scratch
# folder of its own holding the shipped example, with morvMaterials on PATH.
# The marker lists the status each command line must end with, in order;
# comment lines and blank lines are not commands. Fails when a command ends
# with another status, when the marker's count of statuses differs from the
# block's count of commands, or when the README has no recipe at all.
# Run as: bash .ci/readme_recipes.sh [TOOL]   (default: build/tool/morvMaterials)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
readme=${README:-$root/README.md}
tool=$(realpath "${1:-$root/build/tool/morvMaterials}")
[[ -x $tool ]] || { echo "readme_recipes: no tool at $tool (build the tool preset first)" >&2; exit 1; }
fail() { echo "readme_recipes: $*" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/morv-recipes.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin"
ln -s "$tool" "$scratch/bin/morvMaterials"

# The shipped example as the recipes find it: the mesh beside them, and a mod
# with the mesh and the textures it names, one of them in other letter case.
prepare() {
  local dir=$1
  mkdir -p "$dir/mod/meshes" "$dir/mod/crate"
  cp "$root/examples/crate.staticMesh" "$dir/"
  cp "$root/examples/crate.staticMesh" "$dir/mod/meshes/"
  : >"$dir/mod/crate/wood_c.tga"
  : >"$dir/mod/crate/Wood_N.tga"
  : >"$dir/mod/crate/glass.tga"
  : >"$dir/mod/crate/wood_low.tga"
}

# Each recipe as "STATUSES<TAB>LINE" records, a blank record between recipes.
recipes=$(awk '
  match($0, /^<!-- recipe: [0-9 ]+ -->$/) { statuses = substr($0, 14, length($0) - 17); marked = 1; next }
  marked && /^```sh$/ { inside = 1; marked = 0; printf "#statuses\t%s\n", statuses; next }
  inside && /^```$/ { inside = 0; print "#end"; next }
  inside { print }' "$readme")

count=0
run_recipe() {
  local number=$1 statuses=$2; shift 2
  local -a wanted=($statuses) lines=("$@")
  ((${#wanted[@]} == ${#lines[@]})) ||
    fail "recipe $number has ${#lines[@]} commands but its marker lists ${#wanted[@]} statuses"
  local dir=$scratch/recipe-$number
  prepare "$dir"
  local i status
  for i in "${!lines[@]}"; do
    status=0
    (cd "$dir" && PATH="$scratch/bin:$PATH" bash -o pipefail -c "${lines[i]}") >"$dir.out" 2>&1 || status=$?
    if [[ $status != "${wanted[i]}" ]]; then
      cat "$dir.out" >&2
      fail "recipe $number: \"${lines[i]}\" ended with $status, not ${wanted[i]}"
    fi
    echo "  [$status] ${lines[i]}"
  done
}

statuses="" lines=()
while IFS= read -r line; do
  case $line in
    $'#statuses\t'*) statuses=${line#*$'\t'} lines=() ;;
    '#end') count=$((count + 1)); run_recipe "$count" "$statuses" "${lines[@]}" ;;
    *) [[ $line =~ ^[[:space:]]*(#|$) ]] || lines+=("$line") ;;
  esac
done <<<"$recipes"

((count > 0)) || fail "no recipe in $readme"
echo "readme_recipes: $count recipes ran, every command with its status; README.md has $(wc -l <"$readme") lines"
