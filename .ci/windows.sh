#!/usr/bin/env bash
# Cross-builds the project for 64-bit Windows with Debian's MinGW-w64, runs
# the GoogleTest suite under wine, headless, then packs the release zip with
# cpack and checks it.  Run as: bash .ci/windows.sh
#
# Environment (all optional):
#   WINDOWS_SOURCE_DIR  project to build (default: the repo holding this script)
#   WINDOWS_BUILD_DIR   must match the "windows" preset's binaryDir
#                       (default: $WINDOWS_SOURCE_DIR/build/windows)
set -euo pipefail

script_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
src_dir="$(cd "${WINDOWS_SOURCE_DIR:-$script_dir/..}" && pwd)"
build_dir="${WINDOWS_BUILD_DIR:-$src_dir/build/windows}"

log() { printf '[windows.sh] %s\n' "$*"; }

# --- toolchain -------------------------------------------------------------
packages=(g++-mingw-w64-x86-64-posix wine64 wine libz-mingw-w64-dev unicode-data libxxhash-dev)

source "$script_dir/packages.sh"
start=$SECONDS
install_missing "${packages[@]}"
log "packages ready in $((SECONDS - start)) s"

# --- environment for wine --------------------------------------------------
# wine maps Windows file names and argv to Unix bytes with the Unix locale:
# under LANG=C non-ASCII names fail to open and argv is mangled.
export LC_ALL=C.UTF-8
export WINEDEBUG=-all
export WINEPREFIX="$build_dir/wineprefix"
unset DISPLAY WAYLAND_DISPLAY

cd "$src_dir"

log "configure (source $src_dir)"
cmake --preset windows

# The build runs the test programs too (gtest discovery), so the wine server
# and prefix are brought up before building: here, outside cmake/ctest, with
# no terminal or pipe attached.  A wineserver started from inside a ctest run
# has been seen to hang it, and this also creates the prefix once rather than
# inside whichever test runs first.
mkdir -p "$WINEPREFIX"
wineserver -k >/dev/null 2>&1 || true   # a stale server for this prefix only
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT

log "starting wine server, prefix $WINEPREFIX"
start=$SECONDS
if ! ( wineserver -p && WINEDLLOVERRIDES='mscoree,mshtml=' wine wineboot --init ) \
     </dev/null >"$build_dir/wineboot.log" 2>&1; then
  log "wine prefix init failed; see $build_dir/wineboot.log"
  cat "$build_dir/wineboot.log" >&2 || true
  exit 1
fi
log "wine ready in $((SECONDS - start)) s"

log "build"
cmake --build --preset windows

log "test"
ctest --preset windows

log "package"
(cd "$build_dir" && cpack)
bash "$script_dir/check_packages.sh" windows "$build_dir"
