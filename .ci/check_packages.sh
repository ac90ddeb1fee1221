#!/usr/bin/env bash
# Checks the packages cpack made in a build folder: what each holds, that
# each carries the licence, that the tool inside runs and names the
# project's version, and that lintian finds nothing in the .deb but what its
# overrides explain.
#
#   .ci/check_packages.sh linux   BUILD_DIR   the .tar.gz and the .deb
#   .ci/check_packages.sh windows BUILD_DIR   the zip (the tool runs under wine)
#
# Exits 0 when every check passed, 1 on the first that failed.
set -euo pipefail

kind=${1:?usage: check_packages.sh linux|windows BUILD_DIR}
build=$(cd "${2:?usage: check_packages.sh linux|windows BUILD_DIR}" && pwd)
packages=$build/packages
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || { echo "check_packages: no project version in $build/CMakeCache.txt" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/morv-packages.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() { echo "check_packages: $*" >&2; exit 1; }
ok() { echo "check_packages: ok: $*"; }

# The sorted list of regular files under a folder, relative to it.
files_in() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }

expect_files() {
  local dir=$1 what=$2; shift 2
  local want got
  want=$(printf '%s\n' "$@" | LC_ALL=C sort)
  got=$(files_in "$dir")
  [[ $got == "$want" ]] || fail "$what holds"$'\n'"$got"$'\n'"instead of"$'\n'"$want"
}

expect_version() {
  local what=$1; shift
  local out status=0
  out=$("$@" --version) || status=$?
  out=${out%$'\r'}  # standard output in text mode on Windows
  [[ $status == 0 && $out == "morvMaterials $version" ]] ||
    fail "$what --version printed '$out' and exited $status"
}

licence=$(dirname "$0")/../LICENSE
# The pages the README links to, which every package holds in docs/ beside it.
mapfile -t docs < <(cd "$(dirname "$0")/.." && ls docs/*.md)

# The licence text of Debian's machine-readable copyright file: the lines
# after "License:", one blank of indent taken off, " ." as an empty line.
licence_of_copyright() {
  awk 'body { sub(/^ /, ""); if ($0 == ".") $0 = ""; print } /^License: Expat$/ { body = 1 }' "$1"
}

check_linux() {
  local tgz=$packages/morvMaterials-$version-Linux.tar.gz
  local deb
  deb=$(find "$packages" -maxdepth 1 -name "morvmaterials_${version}-*_*.deb" | head -n 1)
  [[ -f $tgz ]] || fail "no $tgz"
  [[ -n $deb ]] || fail "no .deb for version $version in $packages"

  mkdir "$work/tgz"
  tar -xzf "$tgz" -C "$work/tgz"
  local top=$work/tgz/morvMaterials-$version-Linux
  expect_files "$top" "$(basename "$tgz")" \
    bin/morvMaterials share/doc/morvmaterials/LICENSE share/doc/morvmaterials/README.md \
    share/man/man1/morvMaterials.1.gz "${docs[@]/#/share/doc/morvmaterials/}"
  cmp -s "$top/share/doc/morvmaterials/LICENSE" "$licence" || fail "the LICENSE in $(basename "$tgz") differs from the source's"
  # Static: no program interpreter and no shared library to load.
  if readelf -l "$top/bin/morvMaterials" | grep -q 'Requesting program interpreter'; then
    fail "the tool in $(basename "$tgz") is not linked statically"
  fi
  expect_version "$(basename "$tgz")'s tool" "$top/bin/morvMaterials"
  ok "$(basename "$tgz")"

  # What dpkg -i would put where, then the tool run from the extracted tree.
  local listing
  listing=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | LC_ALL=C sort)
  local want
  want=$(printf '%s\n' ./usr/bin/morvMaterials ./usr/share/doc/morvmaterials/README.md \
           ./usr/share/doc/morvmaterials/changelog.Debian.gz ./usr/share/doc/morvmaterials/copyright \
           ./usr/share/lintian/overrides/morvmaterials ./usr/share/man/man1/morvMaterials.1.gz \
           "${docs[@]/#/./usr/share/doc/morvmaterials/}" | LC_ALL=C sort)
  [[ $listing == "$want" ]] || fail "$(basename "$deb") holds"$'\n'"$listing"
  [[ $(dpkg-deb -f "$deb" Version) == "$version"-* ]] || fail "$(basename "$deb") has version $(dpkg-deb -f "$deb" Version)"
  dpkg-deb -x "$deb" "$work/deb"
  expect_version "$(basename "$deb")'s tool" "$work/deb/usr/bin/morvMaterials"
  man -l "$work/deb/usr/share/man/man1/morvMaterials.1.gz" 2>&1 >/dev/null | { ! grep .; } ||
    fail "the manual page of $(basename "$deb") does not render cleanly"
  local copyright=$work/deb/usr/share/doc/morvmaterials/copyright
  head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file of $(basename "$deb") is not in Debian's machine-readable format"
  licence_of_copyright "$copyright" | cmp -s - "$licence" ||
    fail "the licence in the copyright file of $(basename "$deb") differs from LICENSE"
  ok "$(basename "$deb")"

  # Errors and warnings both count; the overrides name the tags the
  # package means to have, each with its reason.
  command -v lintian >/dev/null || fail "lintian is not installed"
  local findings
  findings=$(lintian "$deb" 2>&1 | grep -v '^running with root privileges' || true)
  [[ -z $findings ]] || fail "lintian on $(basename "$deb"):"$'\n'"$findings"
  ok "lintian $(basename "$deb"): nothing but its overrides"
}

check_windows() {
  local zip=$packages/morvMaterials-$version-win64.zip
  [[ -f $zip ]] || fail "no $zip"
  mkdir "$work/zip"
  (cd "$work/zip" && cmake -E tar xf "$zip")
  local top=$work/zip/morvMaterials-$version-win64
  expect_files "$top" "$(basename "$zip")" \
    LICENSE.txt README.md examples/crate.staticMesh examples/crate.txt morvMaterials.exe "${docs[@]}"
  # Every line of the texts ends in CR LF; the mesh is the example byte for byte.
  local text
  for text in README.md examples/crate.txt "${docs[@]}"; do
    local lines crlf
    lines=$(tr -cd '\n' <"$top/$text" | wc -c)
    crlf=$(grep -c $'\r$' "$top/$text" || true)
    [[ $lines -gt 0 && $lines == "$crlf" ]] || fail "$text in the zip: $crlf of $lines lines end in CR LF"
    tr -d '\r' <"$top/$text" | cmp -s - "$(dirname "$0")/../$text" || fail "$text in the zip differs from the source beyond its line ends"
  done
  local crlf
  crlf=$(grep -c $'\r$' "$top/LICENSE.txt" || true)
  [[ $crlf == "$(wc -l <"$licence")" ]] || fail "LICENSE.txt in the zip: $crlf lines end in CR LF"
  tr -d '\r' <"$top/LICENSE.txt" | cmp -s - "$licence" || fail "LICENSE.txt in the zip differs from LICENSE beyond its line ends"
  cmp -s "$top/examples/crate.staticMesh" "$(dirname "$0")/../examples/crate.staticMesh" ||
    fail "examples/crate.staticMesh in the zip differs from the source"
  expect_version "$(basename "$zip")'s tool" wine "$top/morvMaterials.exe"
  ok "$(basename "$zip")"
}

case $kind in
  linux) check_linux ;;
  windows) check_windows ;;
  *) fail "unknown kind $kind (linux or windows)" ;;
esac
