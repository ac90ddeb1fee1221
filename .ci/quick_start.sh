#!/usr/bin/env bash
# Runs the README's quick start as a new user would on a machine without
# GoogleTest: in a fresh copy of the sources, in a mount namespace where
# every file of Debian's GoogleTest packages (headers, libraries, CMake and
# pkg-config files, sources) is hidden by an overlay that whites it out.
# Checks first that the hiding works (the default preset, which needs
# GoogleTest, fails to configure), then that the quick start ends with 0.
# Needs root, for the mount namespace. Run as: bash .ci/quick_start.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
fail() { echo "quick_start: $*" >&2; exit 1; }

# The shell block after the README's "<!-- quick start -->" line.
quick_start=$(awk '/<!-- quick start -->/ { marked = 1; next }
                   marked && /^```sh$/ { inside = 1; next }
                   inside && /^```$/ { exit }
                   inside { print }' "$root/README.md")
[[ -n $quick_start ]] || fail "no quick start block in README.md"

[[ $(id -u) == 0 ]] || fail "needs root for the mount namespace"
command -v unshare >/dev/null || fail "unshare (util-linux) is not installed"

work=$(mktemp -d "${TMPDIR:-/tmp}/morv-quick-start.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"
tar -C "$root" --exclude=./build --exclude=./.git -cf - . | tar -C "$work/src" -xf -

# Every file the GoogleTest packages installed, but their documentation;
# the folders that hold nothing else are hidden whole (the outermost of them).
packages=$(dpkg-query -W -f '${Package}\n' 'libgtest-dev' 'libgmock-dev' 'googletest' 2>/dev/null || true)
declare -A listed=()
dirs=()
for package in $packages; do
  while IFS= read -r path; do
    [[ $path == /usr/share/doc/* || $path == /. || -L $path ]] && continue
    if [[ -f $path ]]; then listed[$path]=file; elif [[ -d $path ]]; then dirs+=("$path"); fi
  done < <(dpkg -L "$package")
done
printf '%s\n' "${!listed[@]}" | sort >"$work/files"
# A folder is the packages' own when every entry in it is a listed file or
# a folder of their own: decided for the deepest folders first.
: >"$work/owned"
while IFS= read -r dir; do
  own=1
  while IFS= read -r -d '' entry; do
    [[ ${listed[$entry]:-} == file || ${listed[$entry]:-} == owned ]] || { own=0; break; }
  done < <(find "$dir" -mindepth 1 -maxdepth 1 -print0)
  if ((own)); then listed[$dir]=owned; echo "$dir" >>"$work/owned"; fi
done < <(printf '%s\n' "${dirs[@]}" | sort -u | awk '{ print length, $0 }' | sort -rn | cut -d' ' -f2-)
# Outermost owned folders, and the files outside all of them.
sort -o "$work/owned" "$work/owned"
awk 'NR == 1 || index($0, last "/") != 1 { print; last = $0 }' "$work/owned" >"$work/hidden-dirs"
awk 'NR == FNR { dirs[++n] = $0; next }
     { for (i = 1; i <= n; i++) if (index($0, dirs[i] "/") == 1) next; print }' \
  "$work/hidden-dirs" "$work/files" >"$work/hidden-files"
echo "quick_start: hiding $(wc -l <"$work/files") files of: $(echo $packages)," \
     "$(wc -l <"$work/hidden-dirs") folders whole"

unshare -m bash -s "$work" "$quick_start" <<'INSIDE'
set -euo pipefail
work=$1 quick_start=$2
mount --make-rprivate /
# The files in shared folders: one overlay a folder, each file whited out
# (a character device 0/0 in the upper layer), outer folders first (an
# inner folder's overlay then stacks on its parent's). Then an empty
# folder over each folder of the packages' own.
n=0
while IFS= read -r dir; do
  n=$((n + 1))
  mkdir -p "$work/overlay/$n/upper" "$work/overlay/$n/work"
  while IFS= read -r file; do
    [[ $(dirname "$file") == "$dir" ]] && mknod "$work/overlay/$n/upper/$(basename "$file")" c 0 0
  done <"$work/hidden-files"
  mount -t overlay overlay -o "lowerdir=$dir,upperdir=$work/overlay/$n/upper,workdir=$work/overlay/$n/work" "$dir"
done < <(xargs -r -d '\n' -n 1 dirname <"$work/hidden-files" | sort -u | awk '{ print length, $0 }' | sort -n | cut -d' ' -f2-)
mkdir "$work/empty"
while IFS= read -r dir; do
  mount --bind "$work/empty" "$dir"
done <"$work/hidden-dirs"
while IFS= read -r file; do
  [[ ! -e $file ]] || { echo "quick_start: $file is still there" >&2; exit 1; }
done <"$work/files"

cd "$work/src"
if cmake --preset default >"$work/default.log" 2>&1; then
  echo "quick_start: the default preset configured, so GoogleTest was not hidden" >&2
  exit 1
fi
grep -q 'No GoogleTest' "$work/default.log" || { cat "$work/default.log" >&2; exit 1; }
echo "quick_start: GoogleTest hidden (the default preset stops: $(grep -o 'No GoogleTest[^:]*' "$work/default.log"))"

echo "quick_start: running"; printf '  %s\n' "$quick_start"
status=0
bash -euo pipefail -c "$quick_start" || status=$?
[[ $status == 0 ]] || { echo "quick_start: the README's quick start ended with $status" >&2; exit 1; }
echo "quick_start: ok, ended with 0"
INSIDE
