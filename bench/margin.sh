# The benchmark's failing line, kept apart from its rows: a ratio that misses
# its target is reported, but the run fails only when the ratio is past the
# target times bench_margin. Sourced by bench/run.
#
# The margin is 3. Quick runs on the shared 15-core machine, as others used
# it, stayed within 1.2 times their targets; with all 15 cores kept busy,
# within 1.7 times (the per-file apply row). Only a disk kept saturated by
# another process's synced writes went further, to 2 to 6 times on the rows
# that write (one process per file, and 16 MiB linearity):
# no margin that still catches anything tells that from a regression, so
# CI measures once more before it fails. At 3 the run fails on an export 12
# times its reading floor, an apply 4 times its rewriting floor, a start-up
# 9 times /bin/true's, or a peak memory of 3 times the file and 16 MiB.
bench_margin=3

# Rows shown but never failing the run: per MiB at 1 MiB is the difference of
# two runs of about a millisecond each, and its 0.2 ms of signal (export) is
# smaller than their noise; ratios from -7.8 to 5.7 were seen on this machine,
# 5.7 in an otherwise quiet CI run. From 16 MiB on the signal is larger.
bench_ungated='^linearity -[A-Za-z]+ 1 MiB:'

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
