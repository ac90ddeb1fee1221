#!/usr/bin/env bash
# The Windows build under real faults that only the Unix side of Wine can
# give it: a file-size limit on the Wine process (prlimit), a kill and an
# interrupt (SIGINT, which Wine turns into Ctrl+C) at random points of a
# large rewrite, and a symbolic link made on the Unix side.
#
#   wine_process_test.sh CASE TOOL.exe EXAMPLE.staticMesh EXAMPLE.txt HOLDER.exe
#
# CASE is one of: file-size-limit, killed-rewrite, interrupted-rewrite,
# interrupted-in-place, unix-symlink, read-only-as-user (Wine run by a user
# without root's rights, in a Wine prefix of its own), held-briefly and
# held-long (another program holds the mesh without sharing its deletion for
# 0.8 s, for 15 s), held-alone (it shares nothing, for 15 s; -briefly: for 0.8 s), scanned (another program opens every new temporary for
# 0.3 s). HOLDER.exe is tests/windows/file_holder.cpp. Exits 0 when every
# check of the case holds, 1 on a failed check, 77 (CTest's skip) when a tool
# is missing.
set -euo pipefail

case_name=$1 tool=$2 example_mesh=$3 example_text=$4 holder=${5:-}
export WINEDEBUG=-all

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { local what=$1; shift; if "$@"; then echo "ok: $what"; else fail "$what"; fi; }
for needed in wine prlimit md5sum; do
  command -v "$needed" >/dev/null || { echo "SKIP: $needed is not installed"; exit 77; }
done
# The wine server outlives each run and is not held to the limits set on them.
wineserver -p30 || true

work=$(mktemp -d "${TMPDIR:-/tmp}/morv-wine.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

sum() { md5sum <"$1" | cut -d' ' -f1; }
# Files beside the mesh other than the ones named.
stray() { find . -maxdepth 1 -mindepth 1 ! -name mesh.staticMesh ! -name edit.txt ! -name second ! -name '*.ref' ! -name bin \
          ! -name link.txt ! -name real.txt -printf '%f\n' | sort | tr '\n' ' '; }
run_tool() { local status=0; wine "$tool" "$@" >out.ref 2>&1 || status=$?; echo "$status"; }

# A mesh of the example followed by trailing bytes, which the tool keeps,
# and a text that renames its first shader: old and new bytes to compare.
make_mesh() {  # trailing MiB
  { cat "$example_mesh"; head -c "$(($1 * 1024 * 1024))" /dev/zero | tr '\0' 'x'; } >old.ref
  sed '0,/Shader: plain.fx/s//Shader: edited.fx/' "$example_text" >edit.txt
  cp old.ref mesh.staticMesh
  local start end
  start=$(date +%s.%N)
  [[ $(run_tool -applyMaterial mesh.staticMesh edit.txt) == 255 ]] || { echo "the clean run failed"; exit 1; }
  end=$(date +%s.%N)
  clean_run=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
  echo "a clean run takes ${clean_run}s"
  cp mesh.staticMesh new.ref
  old=$(sum old.ref) new=$(sum new.ref)
  [[ $old != "$new" ]] || { echo "the edit changes nothing"; exit 1; }
  cp old.ref mesh.staticMesh
}
state() { local s; s=$(sum mesh.staticMesh); [[ $s == "$old" ]] && echo old && return; [[ $s == "$new" ]] && echo new && return; echo torn; }
# A run of the tool in the background, stopped by signal delay seconds after
# its first temporary appears (a signal before the tool runs reaches Wine's
# loader, not the tool).
stop_after() {  # signal delay
  local pid status=0 waited=0
  wine "$tool" -applyMaterial mesh.staticMesh edit.txt >/dev/null 2>&1 & pid=$!
  while ! compgen -G '.mesh.staticMesh.morv-*.tmp' >/dev/null && kill -0 "$pid" 2>/dev/null && ((waited < 2000)); do
    sleep 0.005; waited=$((waited + 1))
  done
  sleep "$2"
  kill "-$1" "$pid" 2>/dev/null || true
  wait "$pid" || status=$?
  echo "$status"
}
# A point within the length of a clean run.
random_delay() { awk -v seed="$RANDOM" -v t="$clean_run" 'BEGIN { srand(seed); printf "%.2f", rand() * t }'; }

case $case_name in
file-size-limit)
  make_mesh 1
  size=$(stat -c %s new.ref)
  for sharing in alone hard-linked; do
    for limit in 0 1 4096 $((size / 2)) $((size - 1)) "$size" $((size + 1)); do
      cp old.ref mesh.staticMesh
      rm -f second; [[ $sharing == hard-linked ]] && ln mesh.staticMesh second
      # Output through a pipe: the limit binds files only.
      status=0
      output=$(trap '' XFSZ; exec prlimit --fsize="$limit" wine "$tool" -applyMaterial mesh.staticMesh edit.txt 2>&1) ||
        status=$?
      what="$sharing, limit $limit of $size"
      if ((limit >= size)); then
        check "$what: completes" [ "$status" = 255 ]
        check "$what: the mesh is new" [ "$(state)" = new ]
      else
        check "$what: fails" [ "$status" = 254 ]
        check "$what: says so" grep -q 'ERROR! Unable to write data to file' <<<"$output"
        check "$what: the mesh is old" [ "$(state)" = old ]
      fi
      [[ $sharing == hard-linked ]] && check "$what: both names in step" cmp -s mesh.staticMesh second
      check "$what: no temporary left" [ -z "$(stray)" ]
    done
  done
  ;;
killed-rewrite)
  make_mesh 128
  for round in 1 2 3 4 5; do
    cp old.ref mesh.staticMesh
    delay=$(random_delay)
    status=$(stop_after KILL "$delay")
    s=$(state)
    check "kill after ${delay}s (status $status): the mesh is whole ($s)" [ "$s" != torn ]
    rm -f .mesh.staticMesh.morv-*.tmp  # a killed run may leave its temporary
    check "kill after ${delay}s: nothing else left" [ -z "$(stray)" ]
  done
  ;;
interrupted-rewrite | interrupted-in-place)
  make_mesh 128
  for round in 1 2 3 4 5; do
    cp old.ref mesh.staticMesh
    rm -f second; [[ $case_name == interrupted-in-place ]] && ln mesh.staticMesh second
    delay=$(random_delay)
    status=$(stop_after INT "$delay")
    s=$(state)
    # 58: STATUS_CONTROL_C_EXIT as eight bits; 255 when it had finished.
    check "Ctrl+C after ${delay}s: ends as interrupted or completed (status $status)" \
      [ "$status" = 58 -o "$status" = 255 ]
    check "Ctrl+C after ${delay}s: the mesh is whole ($s)" [ "$s" != torn ]
    [[ -e second ]] && check "Ctrl+C after ${delay}s: both names in step" cmp -s mesh.staticMesh second
    check "Ctrl+C after ${delay}s: no temporary left" [ -z "$(stray)" ]
  done
  ;;
unix-symlink)
  make_mesh 0
  echo "// an earlier export" >real.txt
  ln -s real.txt link.txt
  check "export through the link completes" [ "$(run_tool -getMaterial mesh.staticMesh link.txt)" = 255 ]
  check "the link stays a link" [ -L link.txt ]
  check "the file it names holds the export" grep -q '^// FILE: mesh.staticMesh' real.txt
  ln -s mesh.staticMesh link.staticMesh
  check "apply through the link completes" [ "$(run_tool -applyMaterial link.staticMesh edit.txt)" = 255 ]
  check "the mesh link stays a link" [ -L link.staticMesh ]
  check "the mesh is new" [ "$(state)" = new ]
  rm -f link.staticMesh
  check "no temporary left" [ -z "$(stray)" ]
  ;;
read-only-as-user)
  command -v setpriv >/dev/null || { echo "SKIP: setpriv is not installed"; exit 77; }
  user=4243
  setpriv --reuid=$user --regid=$user --clear-groups true 2>/dev/null ||
    { echo "SKIP: cannot run as another user here (needs root)"; exit 77; }
  make_mesh 0
  # That user gets its own copy of the tool: the build folder may lie where
  # only its owner can enter (a checkout in a mktemp -d folder, mode 0700).
  mkdir -p bin; cp "$tool" bin/morvMaterials.exe
  chmod 755 "$work"; chown -R $user:$user "$work"
  chmod 444 mesh.staticMesh  # Wine's read-only attribute
  as_user=(setpriv --reuid=$user --regid=$user --clear-groups env HOME="$work/home" WINEPREFIX="$work/home/.wine")
  mkdir -p home; chown $user:$user home
  status=0
  output=$("${as_user[@]}" wine bin/morvMaterials.exe -applyMaterial mesh.staticMesh edit.txt 2>/dev/null) || status=$?
  check "a read-only mesh is refused (status $status)" [ "$status" = 254 ]
  check "with the message that says so" grep -q 'ERROR! Could not create file!: mesh.staticMesh' <<<"$output"
  check "the mesh is old" [ "$(state)" = old ]
  # That user's wine server still writes to its prefix: stop it, wait, then clear.
  "${as_user[@]}" wineserver -k >/dev/null 2>&1 || true
  "${as_user[@]}" wineserver -w >/dev/null 2>&1 || true
  rm -rf home 2>/dev/null || { sleep 1; rm -rf home; }
  check "no temporary left" [ -z "$(stray)" ]
  ;;
held-briefly | held-long | held-alone | held-alone-briefly)
  # held-*: the holder shares all but the deletion; held-alone*: it shares
  # nothing, not even reading. Each step, the reading too, is tried again
  # for about 2 s: a short hold is waited out, a long one fails the apply.
  make_mesh 0
  ms=800; mode=""
  [[ $case_name == held-long || $case_name == held-alone ]] && ms=15000
  [[ $case_name == held-alone* ]] && mode=alone
  wine "$holder" hold mesh.staticMesh "$ms" $mode >held.ref 2>&1 & holder_pid=$!
  waited=0
  until grep -q held held.ref || ! kill -0 "$holder_pid" 2>/dev/null || ((waited > 3000)); do
    sleep 0.01; waited=$((waited + 1))
  done
  check "the holder holds the mesh" grep -q held held.ref
  start=$(date +%s%N)
  status=$(run_tool -applyMaterial mesh.staticMesh edit.txt)
  took=$((($(date +%s%N) - start) / 1000000))
  echo "the apply took ${took} ms"
  if ((ms < 1000)); then
    check "the apply waits the holder out (status $status)" [ "$status" = 255 ]
    check "the mesh is new" [ "$(state)" = new ]
    wait "$holder_pid" || true
  else
    kill -0 "$holder_pid" 2>/dev/null && still_held=yes || still_held=no
    check "the holder still holds the mesh when the apply ends" [ "$still_held" = yes ]
    check "the apply fails (status $status)" [ "$status" = 254 ]
    check "after trying again for a while (${took} ms)" [ "$took" -ge 1500 ]
    check "within a few seconds (${took} ms)" [ "$took" -lt 8000 ]
    if [[ $mode == alone ]]; then
      check "with the line of a mesh that cannot be read" grep -q 'ERROR! FILE OPEN FAILED!' out.ref
      check "and a detail that another program holds it" grep -q 'mesh.staticMesh: cannot open: in use by another program' out.ref
    else
      check "with the usual failure line" grep -q 'ERROR! Unable to update mesh file!' out.ref
      check "and a detail that another program holds it" grep -q 'in use by another program' out.ref
    fi
    kill "$holder_pid" 2>/dev/null || true
    wait "$holder_pid" 2>/dev/null || true
    check "the mesh is old" [ "$(state)" = old ]
  fi
  check "no temporary left" [ -z "$(stray)" ]
  ;;
scanned)
  make_mesh 32
  wine "$holder" scan . 300 12000 >scanned.ref 2>&1 & scanner_pid=$!
  sleep 1  # the scanner is watching
  for round in 1 2 3; do
    cp old.ref mesh.staticMesh
    status=$(run_tool -applyMaterial mesh.staticMesh edit.txt)
    check "round $round: the apply completes (status $status)" [ "$status" = 255 ]
    check "round $round: the mesh is new" [ "$(state)" = new ]
  done
  wait "$scanner_pid" || true
  held=$(tail -n1 scanned.ref | tr -d "\r")
  echo "the scanner held $held temporaries"
  check "the scanner held the new temporaries" [ "${held:-0}" -ge 1 ]
  check "no temporary left" [ -z "$(stray)" ]
  ;;
walk-links)
  # A link back up made on the Unix side, relative (a folder link) and
  # absolute (as a junction is), and a link out to a folder beside the tree.
  mkdir -p tree/sub outside
  cp "$example_mesh" tree/a.staticMesh; cp "$example_mesh" tree/sub/b.staticMesh; cp "$example_mesh" outside/c.staticMesh
  ln -s .. tree/sub/up; ln -s "$work/tree" tree/sub/junction; ln -s ../../outside tree/sub/out
  status=$(run_tool -getMaterials tree)
  check "the export completes (status $status)" [ "$status" = 0 ]
  tr -d '\r' <out.ref >walk.ref
  check "a.staticMesh once" [ "$(grep -c '^\[done\].*a\.staticMesh$' walk.ref)" = 1 ]
  check "b.staticMesh once" [ "$(grep -c '^\[done\].*b\.staticMesh$' walk.ref)" = 1 ]
  check "nothing through the links" [ "$(grep -c '^\[done\]' walk.ref)" = 2 ]
  check "the texts beside their meshes" [ -f tree/a.staticMesh.txt -a -f tree/sub/b.staticMesh.txt ]
  check "none beyond the link out" [ ! -e outside/c.staticMesh.txt ]
  rm -rf tree outside
  ;;
walk-long-folder)
  # Six folders of 60 characters: the mesh's folder is 370 characters below here.
  name=$(printf 'f%.0s' $(seq 60)) deep=tree
  for level in 1 2 3 4 5 6; do deep="$deep/$name"; done
  mkdir -p "$deep"
  cp "$example_mesh" "$deep/deep.staticMesh"
  echo "the folder's path has $(($(pwd | wc -c) + ${#deep})) characters"
  status=$(run_tool -getMaterials tree)
  check "the export completes (status $status)" [ "$status" = 0 ]
  check "the mesh is done" grep -q '^\[done\].*deep\.staticMesh' out.ref
  check "its text is beside it" [ -f "$deep/deep.staticMesh.txt" ]
  rm -rf tree
  ;;
device-name)
  # CON is a device in every folder of Windows, whatever its extension.
  mkdir -p tree
  cp "$example_mesh" tree/CON.staticMesh
  status=$(run_tool -getMaterials tree)
  cat out.ref
  check "the export completes (status $status)" [ "$status" = 0 ]
  check "the mesh is done" grep -q '^\[done\].*CON\.staticMesh' out.ref
  check "its text is a file beside it" [ -s tree/CON.staticMesh.txt ]
  check "the text is the export" grep -q '^// FILE:' tree/CON.staticMesh.txt
  rm -rf tree
  ;;
*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac

((failures == 0)) || { echo "$failures check(s) failed"; exit 1; }
echo "all checks hold"
