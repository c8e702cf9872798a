#!/usr/bin/env bash
# Runs threads_bench a few times and prints, for every effect in it, the best wall
# time on one thread and on two and the speed-up between them. The machine may be
# shared: the best of the runs is the one least disturbed.
# Usage: bench/threads_speedup.sh [path/to/threads_bench] [repetitions]
set -euo pipefail
bench=${1:-build-bench/bench/threads_bench}
runs=${2:-5}
"$bench" --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=false \
  --benchmark_format=console 2>/dev/null |
  awk '
    $1 ~ /^BM_/ && $1 !~ /_(mean|median|stddev|cv)$/ {
      name = $1; ms = $2; if ($3 == "us") ms /= 1000
      if (!(name in best) || ms < best[name]) best[name] = ms
      if (!(name in seen)) { seen[name] = 1; order[++n] = name }
    }
    END {
      printf "%-22s %12s %12s %9s\n", "Effect", "1 thread ms", "2 threads ms", "speed-up"
      for (i = 1; i <= n; ++i) {
        name = order[i]
        if (name !~ /\/threads:1$/) {
          if (name !~ /\/threads:/) printf "%-22s %12.1f\n", substr(name, 4), best[name]
          continue
        }
        base = substr(name, 1, length(name) - 10)
        two = base "/threads:2"
        printf "%-22s %12.1f %12.1f %8.2fx\n", substr(base, 4), best[name], best[two],
               best[name] / best[two]
      }
    }'
