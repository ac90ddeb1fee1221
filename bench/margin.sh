# The benchmark's failing line, kept apart from its rows: a ratio that misses
# its target is reported, but the run fails only when the ratio is past the
# target times bench_margin. Sourced by bench/run.
#
# The margin is 2: on this project's shared 15-core machine, with other
# builds and benchmarks running, quick-mode ratios moved by up to about a
# third between runs (the fsync-bound rows most), never near double; every
# regression worth stopping a merge for so far (a second copy of the file,
# a read per page, a shared-library start-up per file) at least doubles its
# ratio.
bench_margin=2

# Reads rows of the table on standard input, tab-separated: what, measured,
# baseline, ratio, target, verdict. Rows whose target is "<= X" are judged;
# "note" and "figure" rows are not. Prints each row whose ratio is above
# X * bench_margin; returns 1 when there was one, 0 otherwise.
far_past_target() {
  awk -F '\t' -v margin="$bench_margin" '
    $5 ~ /^<= *[0-9.]+$/ {
      limit = substr($5, 3) * margin
      if ($4 + 0 > limit) {
        printf "far past its target: %s: ratio %s, target %s, fails above %g\n", $1, $4, $5, limit
        bad = 1
      }
    }
    END { exit bad }'
}
