#!/usr/bin/python3
"""The engine's interface side by side with the fixed-path program: rank-call, one library call
for both measures with the bounds a caller that prints nothing may use, alternated with the
program on each data set, both timed from outside under GNU time.

For each data set: the program's median wall and CPU time and peak RSS against rank-call's at
k = 100 (and at the other k given for the sets named in --k-sets), and whether rank-call's best
100 of each measure are the program's result files' (ids, in order). The figures go to the
"library" entry of bench/figures.json, from which bench/render.py writes its table.

  bench/library.py [--sizes wikipedia,100k,1m,3m,path,chain] [--pairs 3] [--small-pairs 5]
"""

import argparse
import os
import re
import statistics
import subprocess
import sys

import bench
import render


def build(folder):
    subprocess.run(["cmake", "-S", bench.REPO, "-B", folder, "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF", "-DBUILD_BENCHMARKS=ON"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder, "--target", "actor-centrality", "rank-call",
                    "generate-sample"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(folder, "actor-centrality"), os.path.join(folder, "bench", "rank-call")


def run_call(rank_call, ds, k, scratch, tag):
    """One run of rank-call under /usr/bin/time -v: its figures and its rankings by measure."""
    time_report = os.path.join(scratch, tag + ".time")
    load = bench.load_average()
    start = bench.time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-v", "-o", time_report, rank_call, "--k", str(k),
                           ds.actors, ds.films, ds.relations], check=True, capture_output=True)
    end = bench.time.perf_counter() - start
    with open(time_report) as f:
        report = f.read()
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", report).group(1))
    cpu = sum(float(re.search(label + r" \(seconds\): ([\d.]+)", report).group(1))
              for label in ("User time", "System time"))
    ranked = {"closeness": [], "harmonic": []}
    for line in done.stdout.decode().splitlines():
        measure, _, actor, _ = line.split("\t")
        ranked[measure].append(int(actor))
    return {"wall_s": end, "cpu_s": cpu, "peak_rss_kb": rss, "load_average": load,
            "stages": done.stderr.decode().strip()}, ranked


def result_ids(path):
    with open(path, "rb") as f:
        return [int(line.split(b"\t", 1)[0]) for line in f if line.strip()]


def summarise(runs):
    return {"wall_median_s": statistics.median(r["wall_s"] for r in runs),
            "cpu_median_s": statistics.median(r["cpu_s"] for r in runs),
            "peak_rss_kb": max(r["peak_rss_kb"] for r in runs), "runs": runs}


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--sizes", default="wikipedia,100k,1m,3m,path,chain")
    p.add_argument("--pairs", type=int, default=3, help="pairs on graphs of 200,000 actors or more")
    p.add_argument("--small-pairs", type=int, default=5, help="pairs on smaller graphs")
    p.add_argument("--k-sets", default="gen-1m", help="data sets also ranked at the other k")
    p.add_argument("--other-k", default="10,1000")
    p.add_argument("--cap-min", type=float, default=20.0)
    p.add_argument("--scratch", default=os.path.join(bench.REPO, "build-library"))
    p.add_argument("--figures", default=bench.FIGURES)
    p.add_argument("--output", default=os.path.join(bench.REPO, "BENCHMARKS.md"))
    args = p.parse_args()
    names = bench.data_set_names(args.sizes, p.error)
    os.makedirs(args.scratch, exist_ok=True)
    program, rank_call = build(os.path.join(args.scratch, "build"))
    generator = os.path.join(args.scratch, "build", "tools", "generate-sample")
    commit = bench.sources_commit("bench/rank_call.cpp")
    entry = {"commit": commit, "date": bench.now(), "machine": bench.machine(),
             "command": " ".join(["bench/library.py", *sys.argv[1:]]), "data_sets": {}}
    for name in names:
        if name == "wikipedia" and not os.path.exists(os.path.join(bench.SHARED_WIKIPEDIA,
                                                                   "Relazioni.txt")):
            bench.log("wikipedia: skipped, %s is absent" % bench.SHARED_WIKIPEDIA)
            continue
        ds = bench.DataSet(name, os.path.join(args.scratch, "data"))
        ds.prepare(generator, None)
        sizes = ds.sizes()
        pairs = args.small_pairs if sizes["actors"] < 200_000 else args.pairs
        bench.log("%s: %d pairs" % (name, pairs))
        program_runs, call_runs, same = [], [], True
        for i in range(pairs):
            run = bench.run_program(program, ds, args.cap_min * 60, args.scratch,
                                    "%s-program-%d" % (name, i), None)
            if not run["finished"]:
                sys.exit("%s: the program did not finish" % name)
            program_runs.append({k: run.get(k) for k in ("wall_s", "cpu_s", "peak_rss_kb",
                                                           "load_average")})
            call, ranked = run_call(rank_call, ds, 100, args.scratch, "%s-call-%d" % (name, i))
            call_runs.append(call)
            same = same and ranked["closeness"] == result_ids(ds.top_c) and \
                ranked["harmonic"] == result_ids(ds.top_h)
            bench.log("  %s pair %d: program %.2f s, library %.2f s (%s)" % (
                name, i + 1, run["wall_s"], call["wall_s"], call["stages"]))
        e = {"sizes": sizes, "pairs": pairs, "program": summarise(program_runs),
             "library": summarise(call_runs), "same_top_100": same, "other_k": {}}
        if name in args.k_sets.split(","):
            for k in (int(x) for x in args.other_k.split(",")):
                runs = [run_call(rank_call, ds, k, args.scratch, "%s-k%d-%d" % (name, k, i))[0]
                        for i in range(pairs)]
                e["other_k"][str(k)] = summarise(runs)
                bench.log("  %s k %d: library %.2f s" % (name, k, e["other_k"][str(k)][
                    "wall_median_s"]))
        entry["data_sets"][name] = e
    render.store(args.figures, "library", entry, args.output)


if __name__ == "__main__":
    main()
