#!/usr/bin/env bash
# `make bench`: installs what the benchmark needs, builds the program three ways in build dirs of
# its own (Release with the micro-benchmarks; Release with SCAN_STATISTICS; Release with frame
# pointers and debug info, for perf), then runs bench/bench.py, which measures, writes the figures
# to bench/figures.json and renders BENCHMARKS.md from them (bench/render.py).
#
# Environment (all optional):
#   BENCH_SIZES         small (Wikipedia + 30k, about 12 minutes), all (default; about 30 minutes),
#                       or a comma list of wikipedia, 30k, 100k, 1m, 3m, 10m (10M actors, only
#                       when named), path, chain, crafted
#   BENCH_RUNS          program runs per data set (default 3; the 1M, 3M and 10M graphs run once)
#   BENCH_CAP_MIN       time cap of one program run in minutes (default 20)
#   BENCH_PEER_CAP_MIN  time cap of one igraph or graph-tool run in minutes (default 10)
#   BENCH_ARGS          further options for bench/bench.py (BENCH_ARGS=--help lists them)
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian's python3: the one python3-igraph and python3-graph-tool are installed for.
python=/usr/bin/python3
# The help first, before anything is installed or built.
case " ${BENCH_ARGS:-} $* " in
  *" -h "* | *" --help "*) exec "$python" bench/bench.py --help ;;
esac

tools/install-build-deps.sh libbenchmark-dev python3-igraph python3-graph-tool gnuplot-nox time \
  linux-perf

configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "$@" >/dev/null
  cmake --build "$dir" >/dev/null
}
echo "[bench] building build-bench, build-bench-stats and build-bench-perf"
configure build-bench -DBUILD_BENCHMARKS=ON
configure build-bench-stats -DSCAN_STATISTICS=ON
configure build-bench-perf -DBUILD_BENCHMARKS=ON -DCMAKE_CXX_FLAGS="-g -fno-omit-frame-pointer"

sizes=${BENCH_SIZES:-all}
command="make bench"
[ "$sizes" = all ] || command+=" BENCH_SIZES=$sizes"
for var in BENCH_RUNS BENCH_CAP_MIN BENCH_PEER_CAP_MIN BENCH_ARGS; do
  [ -z "${!var:-}" ] || command+=" $var='${!var}'"
done
# shellcheck disable=SC2086
exec "$python" bench/bench.py --sizes "$sizes" --runs "${BENCH_RUNS:-3}" \
  --cap-min "${BENCH_CAP_MIN:-20}" --peer-cap-min "${BENCH_PEER_CAP_MIN:-10}" \
  --command "$command" ${BENCH_ARGS:-}
