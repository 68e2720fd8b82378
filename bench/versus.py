#!/usr/bin/python3
"""Times the program side by side with an earlier version of it: both binaries alternated on
the same data sets in one run, so that the ratios hold on a machine shared with other jobs.

The earlier version is built from its commit's files in a folder of its own, the
current one from the working tree. Each pair runs the earlier binary, then the current one, and
the pairs follow each other; every run is timed from outside (wall and CPU time, peak RSS, the
1-minute load average at its start), and its result files are compared byte for byte with those
of its program's first run and with the other program's. The figures go into the "versus" part of
bench/figures.json, which bench/render.py turns into a section of BENCHMARKS.md and into the
targets stated as shares of the earlier version's time.

    bench/versus.py --before 5d7554f --sizes wikipedia,100k,1m,3m,path,chain --pairs 3
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys

import bench
import render


def build(source, folder):
    subprocess.run(["cmake", "-S", source, "-B", folder, "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF"], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder, "--target", "actor-centrality",
                    "generate-sample"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(folder, "actor-centrality")


def build_commit(commit, scratch):
    """The program as of `commit`, built in scratch/build-<commit>/ from its files."""
    source = os.path.join(scratch, "src-" + commit)
    if not os.path.isdir(source):
        os.makedirs(source)
        archive = subprocess.Popen(["git", "-C", bench.REPO, "archive", commit],
                                   stdout=subprocess.PIPE)
        subprocess.run(["tar", "-x", "-C", source], stdin=archive.stdout, check=True)
        if archive.wait() != 0:
            sys.exit("git archive %s failed" % commit)
    return build(source, os.path.join(scratch, "build-" + commit))


def results_of(ds):
    out = []
    for path in (ds.top_c, ds.top_h):
        with open(path, "rb") as f:
            out.append(f.read())
    return out


def side_by_side(ds, programs, pairs, cap_s, scratch):
    """Alternated runs of each program: {label: [run]}, whether each program's runs all wrote the
    same result files ({label: bool}), and whether the two programs' first runs did."""
    runs = {label: [] for label in programs}
    first, same = {}, {label: True for label in programs}
    for i in range(pairs):
        for label, program in programs.items():
            run = bench.run_program(program, ds, cap_s, scratch, "%s-%s-%d" % (ds.name, label, i),
                                    None)
            if not run["finished"]:
                sys.exit("%s: the %s program did not finish" % (ds.name, label))
            results = results_of(ds)
            first.setdefault(label, results)
            same[label] = same[label] and results == first[label]
            runs[label].append({k: run.get(k) for k in ("wall_s", "cpu_s", "peak_rss_kb",
                                                           "load_average", "other_cores")})
            bench.log("  %s pair %d: %s %.2f s wall, %.1f s CPU, load %.1f" % (
                ds.name, i + 1, label, run["wall_s"], run.get("cpu_s", 0),
                run["load_average"][0]))
    return runs, same, first["before"] == first["after"]


def summarise(runs):
    def median(key):
        return statistics.median(r[key] for r in runs)
    return {"wall_median_s": median("wall_s"), "cpu_median_s": median("cpu_s"),
            "peak_rss_kb": max(r["peak_rss_kb"] for r in runs), "runs": runs}


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--before", required=True, help="the earlier version's commit")
    p.add_argument("--sizes", default="wikipedia,100k,1m,3m,path,chain",
                   help="data sets, as for bench/bench.py --sizes")
    p.add_argument("--pairs", type=int, default=3, help="alternated pairs per data set")
    p.add_argument("--small-pairs", type=int, default=7, help="pairs on the data sets of under "
                   "200,000 actors")
    p.add_argument("--cap-min", type=float, default=20.0, help="cap of one run")
    p.add_argument("--seed", type=int, default=None)
    p.add_argument("--scratch", default=os.path.join(bench.REPO, "build-versus"))
    p.add_argument("--figures", default=bench.FIGURES)
    p.add_argument("--output", default=os.path.join(bench.REPO, "BENCHMARKS.md"))
    args = p.parse_args()
    names = bench.data_set_names(args.sizes, p.error)
    os.makedirs(args.scratch, exist_ok=True)
    before = subprocess.run(["git", "-C", bench.REPO, "rev-parse", "--short", args.before],
                            check=True, text=True, capture_output=True).stdout.strip()
    after = bench.sources_commit()
    bench.log("building %s and the working tree" % before)
    programs = {"before": build_commit(before, args.scratch),
                "after": build(bench.REPO, os.path.join(args.scratch, "build-now"))}
    generator = os.path.join(args.scratch, "build-now", "tools", "generate-sample")
    data = os.path.join(args.scratch, "data")
    figures = {}
    if os.path.exists(args.figures):
        with open(args.figures) as f:
            figures = json.load(f)
    versus = {"before": before, "after": after, "date": bench.now(), "machine": bench.machine(),
              "command": " ".join(["bench/versus.py", *sys.argv[1:]]), "data_sets": {}}
    earlier = figures.get("versus") or {}
    if earlier.get("before") == before:
        # The data sets this run does not measure keep their figures, each with its date and the
        # commit it measured.
        versus["data_sets"] = {n: {"commit": earlier["after"], **e}
                               for n, e in earlier["data_sets"].items() if n not in names}
        if versus["data_sets"]:
            versus["command"] = "%s and %s" % (earlier["command"], versus["command"])
    for name in names:
        if name == "wikipedia" and not os.path.exists(os.path.join(bench.SHARED_WIKIPEDIA,
                                                                   "Relazioni.txt")):
            bench.log("wikipedia: skipped, %s is absent" % os.path.normpath(bench.SHARED_WIKIPEDIA))
            continue
        ds = bench.DataSet(name, data)
        ds.prepare(generator, args.seed)
        sizes = ds.sizes()
        pairs = args.small_pairs if sizes["actors"] < 200_000 else args.pairs
        bench.log("%s: %d pairs" % (name, pairs))
        runs, repeatable, same = side_by_side(ds, programs, pairs, args.cap_min * 60,
                                              args.scratch)
        versus["data_sets"][name] = {"sizes": sizes, "pairs": pairs, "date": bench.now(),
                                     "commit": after,
                                     "repeatable": repeatable, "same_results": same,
                                     **{label: summarise(r) for label, r in runs.items()}}
        shutil.rmtree(ds.dir, ignore_errors=True)  # the largest are gigabytes
    figures = render.store(args.figures, "versus", versus, args.output)
    for t in render.versus_targets(figures):
        bench.log("%s: %s: %s" % (t["status"], t["target"], t["measured"]))


if __name__ == "__main__":
    main()
