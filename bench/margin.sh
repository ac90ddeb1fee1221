# The benchmark's failing line, kept apart from its rows: a ratio that misses
# its target is reported, but the run fails only when the ratio is past the
# target times bench_margin. Sourced by bench/run.
#
# The margin is 3. Quick runs on the shared 15-core machine, as others used
# it, stayed within 1.7 times their targets (the apply of many materials and
# the per-file export, which miss them anyway); with all 15 cores kept busy,
# within 1.5 times. Only a disk kept saturated by another process's synced
# writes went further, to 2 to 5 times on the rows that time file work
# against /bin/true or an empty mesh: no margin that still catches anything
# tells that from a regression, so CI measures once more before it fails.
# At 3 the run fails on an export 6 times /bin/true, an apply 3.15 times
# cp && sync, a per-file export 3.9 times /bin/true, or a peak memory 3
# times its bound.
bench_margin=3

# Rows shown but never failing the run: per MiB of an apply at 1 MiB is the
# difference of two synced runs of a few milliseconds each, and its signal is
# below their noise (ratios from 0.35 to 3.9 were seen on this machine). From
# 16 MiB on the signal is larger.
bench_ungated='^linearity -applyMaterial 1 MiB:'

# Reads rows of the table on standard input, tab-separated: what, measured,
# baseline, ratio, target, verdict. Rows whose target is "<= X" are judged;
# "note" and "figure" rows, and rows whose first field matches bench_ungated,
# are not. Prints each row whose ratio is above X * bench_margin; returns 1
# when there was one, 0 otherwise.
far_past_target() {
  awk -F '\t' -v margin="$bench_margin" -v ungated="$bench_ungated" '
    ungated != "" && $1 ~ ungated { next }
    $5 ~ /^<= *[0-9.]+$/ {
      limit = substr($5, 3) * margin
      if ($4 + 0 > limit) {
        printf "far past its target: %s: ratio %s, target %s, fails above %g\n", $1, $4, $5, limit
        bad = 1
      }
    }
    END { exit bad }'
}
