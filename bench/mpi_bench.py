#!/usr/bin/python3
"""The cost of splitting the rankings across MPI ranks, on one machine: actor-centrality-mpi as
1 rank x 12 threads, 2 x 6 and 4 x 3 (the same 12 workers in all), against the single-process
program, on a generated graph (1M actors and 300k films by default).

For each run: the wall time, the time of each ranking per rank, the scans completed and abandoned
per rank (from --statistics; for the single-process program, counted from its progress lines),
and the bytes each rank handed to MPI (the best-scores reductions and its list). Both programs
rank both measures in one pass of scans, and one reduction a round serves both rankings: a rank's
rounds are the same for both, and the bytes of each are the shared reductions' plus that
ranking's list; a ranking's seconds run from the start of the pass until its list was
delivered. The result files of every run are checked against the single-process program's
values. The figures, with the machine's load (uptime) before and after each run, go to
bench/results/mpi.json and to the "mpi" part of bench/figures.json, from which bench/render.py
writes the MPI section of BENCHMARKS.md.

The last step of `make bench-all`; by hand, build first (`make build`), then run
bench/mpi_bench.py [--help].
"""

import argparse
import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import time

import bench
import render

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STATS = re.compile(r"^rank (\d+) (closeness|harmonic): scans completed (\d+), abandoned (\d+); "
                   r"k-th score rounds (\d+), bytes sent (\d+); seconds ([0-9.e+-]+)$")
ROOT_ENV = {"OMPI_ALLOW_RUN_AS_ROOT": "1", "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM": "1"}


def log(message):
    print("[mpi-bench] " + message, flush=True)


def load_average():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def make_tree(work, build, actors, films):
    """work/{data/data_actor_graph, run/data, run/visualization} with the generated graph."""
    lists = os.path.join(work, "data", "data_actor_graph")
    relations = os.path.join(work, "run", "data", "Relazioni.txt")
    stamp = os.path.join(work, "graph.txt")
    wanted = "%d actors, %d films\n" % (actors, films)
    if not (os.path.exists(stamp) and open(stamp).read() == wanted):
        shutil.rmtree(work, ignore_errors=True)
        log("generating %s" % wanted.strip())
        subprocess.run([os.path.join(build, "tools", "generate-sample"), "--actors", str(actors),
                        "--films", str(films), "--lists-dir", lists, "--relations", relations],
                       check=True, stdout=subprocess.DEVNULL)
        with open(stamp, "w") as f:
            f.write(wanted)
    os.makedirs(os.path.join(work, "run", "visualization"), exist_ok=True)
    return os.path.join(work, "run")


def result_values(run_dir):
    values = {}
    for name in ("top_actors_c.txt", "top_actors_h.txt"):
        with open(os.path.join(run_dir, "visualization", name)) as f:
            values[name] = [line.rsplit("\t", 1)[1] for line in f]
    return values


def count_events(text, sources):
    """Completed and abandoned scans per ranking from a progress-line text whose first `sources`
    events are the closeness ranking's."""
    counts = {"closeness": [0, 0], "harmonic": [0, 0]}
    events = 0
    for line in text.splitlines():
        if line.startswith("\t"):
            continue
        if not line[:1].isdigit():
            continue
        ranking = "closeness" if events < sources else "harmonic"
        counts[ranking][1 if line.endswith(" SKIPPED") else 0] += 1
        events += 1
    return counts


def run_single(build, run_dir, cap):
    out_path = os.path.join(run_dir, "..", "single-stdout.txt")
    before = load_average()
    start = time.monotonic()
    with open(out_path, "wb") as out:
        subprocess.run([os.path.join(build, "actor-centrality")], cwd=run_dir, stdout=out,
                       check=True, timeout=cap)
    seconds = time.monotonic() - start
    with open(out_path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    actors = int(re.search(r"^Numero attori: (\d+)$", text, re.M).group(1))
    banner = text.index("reame?\n\n") + len("reame?\n\n")
    table = text.index("\n                CLOSENESS CENTRALITY")
    counts = count_events(text[banner:table], actors)
    os.remove(out_path)
    return {"config": "program", "ranks": 1, "threads": 12, "wall_s": seconds,
            "load_before": before, "load_after": load_average(),
            "per_rank": [{"rank": 0, "closeness": {"completed": counts["closeness"][0],
                                                   "abandoned": counts["closeness"][1]},
                          "harmonic": {"completed": counts["harmonic"][0],
                                       "abandoned": counts["harmonic"][1]}}],
            "values": result_values(run_dir)}


def run_mpi(build, mpirun, run_dir, ranks, threads, cap):
    outputs = os.path.join(run_dir, "..", "ranks-%dx%d" % (ranks, threads))
    shutil.rmtree(outputs, ignore_errors=True)
    env = dict(os.environ, **ROOT_ENV)
    before = load_average()
    start = time.monotonic()
    subprocess.run([mpirun, "--oversubscribe", "--bind-to", "none", "-np", str(ranks),
                    "--output-filename", outputs,
                    os.path.join(build, "actor-centrality-mpi"), "--threads", str(threads),
                    "--statistics"], cwd=run_dir, env=env, check=True, timeout=cap,
                   stdout=subprocess.DEVNULL)
    seconds = time.monotonic() - start
    per_rank = {}
    for dirpath, _, files in os.walk(outputs):
        if "stderr" not in files:
            continue
        with open(os.path.join(dirpath, "stderr")) as f:
            for line in f:
                m = STATS.match(line.strip())
                if not m:
                    continue
                rank = int(m.group(1))
                per_rank.setdefault(rank, {"rank": rank})[m.group(2)] = {
                    "completed": int(m.group(3)), "abandoned": int(m.group(4)),
                    "rounds": int(m.group(5)), "bytes": int(m.group(6)),
                    "seconds": float(m.group(7))}
    shutil.rmtree(outputs, ignore_errors=True)
    return {"config": "%d x %d" % (ranks, threads), "ranks": ranks, "threads": threads,
            "wall_s": seconds, "load_before": before, "load_after": load_average(),
            "per_rank": [per_rank[r] for r in sorted(per_rank)],
            "values": result_values(run_dir)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(REPO, "build"))
    parser.add_argument("--actors", type=int, default=1_000_000)
    parser.add_argument("--films", type=int, default=300_000)
    parser.add_argument("--configs", default="1x12,2x6,4x3", help="RANKSxTHREADS, comma-separated")
    parser.add_argument("--work", default=os.path.join(REPO, "bench", "results", "mpi-work"))
    parser.add_argument("--cap-min", type=float, default=40, help="time cap of one run")
    parser.add_argument("--figures", default=os.path.join(REPO, "bench", "figures.json"),
                        help="the benchmark's data file, whose \"mpi\" part this run rewrites")
    parser.add_argument("--output", default=os.path.join(REPO, "BENCHMARKS.md"))
    args = parser.parse_args()

    mpirun = shutil.which("mpirun")
    if mpirun is None:
        sys.exit("mpirun not found: tools/install-build-deps.sh installs Open MPI")
    cap = args.cap_min * 60
    run_dir = make_tree(args.work, args.build, args.actors, args.films)
    commit = bench.sources_commit()
    date = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    results = {"date": date, "commit": commit,
               "actors": args.actors, "films": args.films, "runs": []}
    log("program, load %s" % load_average())
    results["runs"].append(run_single(args.build, run_dir, cap))
    log("program: %.1f s" % results["runs"][-1]["wall_s"])
    for config in args.configs.split(","):
        ranks, threads = (int(x) for x in config.split("x"))
        log("%d ranks x %d threads, load %s" % (ranks, threads, load_average()))
        results["runs"].append(run_mpi(args.build, mpirun, run_dir, ranks, threads, cap))
        log("%s: %.1f s" % (config, results["runs"][-1]["wall_s"]))
    single = results["runs"][0]
    for run in results["runs"]:
        for key in ("completed", "abandoned"):
            run[key] = sum(r[ranking][key] for r in run["per_rank"]
                           for ranking in ("closeness", "harmonic"))
        run["same_values"] = run["values"] == single["values"]
    for run in results["runs"]:
        del run["values"]
    os.makedirs(os.path.join(REPO, "bench", "results"), exist_ok=True)
    with open(os.path.join(REPO, "bench", "results", "mpi.json"), "w") as f:
        json.dump(results, f, indent=1)
    render.store(args.figures, "mpi", results, args.output, plot=False)

if __name__ == "__main__":
    main()
