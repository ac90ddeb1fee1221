#!/usr/bin/env bash
# Runs a Windows program under wine for CTest and for gtest discovery, with
# wine's debug chatter off: wine_emulator.sh PROGRAM.exe ARGS...
#
# A busy machine makes wine itself fail now and then to start a program:
# wine ends at once with a failure status, and the program has written
# nothing at all (seen: a test program ended after 0.08 s with no output;
# a test program's start written on its standard output is the first
# thing it does). Such a start, and only such a start, is tried again,
# twice at most, and said so on standard error. A run in which the program
# wrote anything, or that lasted longer than 5 s, is its own result.
set -u
export WINEDEBUG=-all
wine_program=${WINE:-wine}
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2 3; do
  start=$SECONDS
  status=0
  "$wine_program" "$@" >"$out" 2>"$err" || status=$?
  if ((status == 0 || attempt == 3 || SECONDS - start > 5)) || [[ -s $out || -s $err ]]; then break; fi
  echo "wine_emulator.sh: wine ended with status $status before $1 wrote anything; starting it again" >&2
  sleep 1
done
cat "$out"
cat "$err" >&2
exit "$status"
