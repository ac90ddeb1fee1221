#!/usr/bin/env bash
# Runs the README's quick start as a new user would: in a fresh copy of the
# sources (no build folder, no git), the shell block after the README's
# "<!-- quick start -->" line, which must end with 0. That the tool's own
# preset never reaches for GoogleTest is checked by .ci/run's "tool alone"
# stage. Run as: bash .ci/quick_start.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
fail() { echo "quick_start: $*" >&2; exit 1; }

quick_start=$(awk '/<!-- quick start -->/ { marked = 1; next }
                   marked && /^```sh$/ { inside = 1; next }
                   inside && /^```$/ { exit }
                   inside { print }' "$root/README.md")
[[ -n $quick_start ]] || fail "no quick start block in README.md"

work=$(mktemp -d "${TMPDIR:-/tmp}/morv-quick-start.XXXXXX")
trap 'rm -rf "$work"' EXIT
tar -C "$root" --exclude=./build --exclude=./.git -cf - . | tar -C "$work" -xf -

cd "$work"
echo "quick_start: running"; printf '  %s\n' "$quick_start"
status=0
bash -euo pipefail -c "$quick_start" || status=$?
[[ $status == 0 ]] || fail "the README's quick start ended with $status"
echo "quick_start: ok, ended with 0"
