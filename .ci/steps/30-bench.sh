#!/bin/bash
# Benchmark smoke run: builds the benchmark and runs it once on small sizes (its figures are
# not checked here), then builds the libFuzzer targets that hold the bulk paths against the
# per-byte loops, the well-formedness check against its reference and the pairs through
# Unicode against their rule, and runs each briefly.
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/setup bench

echo "-- benchmark, small sizes"
cmake -S . -B build/perf -DCMAKE_BUILD_TYPE=Release -DKOTOBANE_BENCH=ON -DKOTOBANE_TESTS=OFF \
    -DKOTOBANE_WERROR=ON >/dev/null
cmake --build build/perf -j8
GBENCH_ARGS="--benchmark_min_time=0.01" bench/run.sh \
    --kotobane build/perf/src/kotobane --gbench build/perf/bench/stream_bench \
    --floor build/perf/bench/floor \
    --out build/perf/bench-smoke --size-mb 2 --small 20 --runs 1 --rss-sizes "1 2"

echo "-- fuzzing the bulk paths, the check and the pairs through Unicode against their references"
cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKOTOBANE_FUZZ=ON -DKOTOBANE_TESTS=OFF -DKOTOBANE_WERROR=ON >/dev/null
cmake --build build/fuzz -j8 --target fastpath_fuzz wellformed_fuzz unicode_fuzz
for target in fastpath_fuzz wellformed_fuzz unicode_fuzz; do
    mkdir -p "build/fuzz/corpus-$target" build/fuzz/tmp
    if ! TMPDIR="$PWD/build/fuzz/tmp" "build/fuzz/fuzz/$target" -max_total_time=20 \
        -max_len=8192 -len_control=0 -print_final_stats=1 "build/fuzz/corpus-$target" \
        >"build/fuzz/$target.log" 2>&1; then
        tail -n 60 "build/fuzz/$target.log"
        exit 1
    fi
    tail -n 6 "build/fuzz/$target.log"
done
