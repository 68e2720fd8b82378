#!/usr/bin/python3
"""The benchmark behind `make bench`: this program against igraph and graph-tool, and BENCHMARKS.md.

For each data set (the Wikipedia lists when present, and generated graphs of 30k, 100k and 1M
actors) it runs the program several times and records the median wall time, the time of each
stage (measured from outside, see program_run.py), the peak resident memory, and, from a
SCAN_STATISTICS build, the scans completed and abandoned and the entries removed per scan. Then it
computes both measures for every actor with igraph and graph-tool (peers.py), checks their top 100
against the program's result files, runs the Google Benchmark micro-benchmarks, profiles with perf
when a target is not met, draws the time-against-size plot with gnuplot and writes BENCHMARKS.md.

Each data set's results are kept in bench/results/<name>.json; a later run that does not measure a
data set again reuses its stored results when the program's sources are unchanged, so a quick run
after a full one keeps the full figures. When the sources changed since BENCHMARKS.md was written,
its figures are moved to its history section before the new ones are written.

Run through bench/run.sh (which installs the packages and builds); see --help for the options.
"""

import argparse
import datetime
import hashlib
import json
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_run  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(REPO, "bench")
SHARED_WIKIPEDIA = os.path.join(REPO, "..", "shared", "data", "wikipedia-movies")
FILMS_PER_ACTOR = 0.3
WORKER_COUNT = 12
MIB_PER_WORKER = 4
FIGURES_BEGIN = "<!-- figures:begin -->"
FIGURES_END = "<!-- figures:end -->"
HISTORY_HEADING = "## History"

# name -> (actors, films); the Wikipedia lists are read as they are.
GENERATED = {
    "gen-30k": (30_000, 9_000),
    "gen-100k": (100_000, 30_000),
    "gen-1m": (1_000_000, 300_000),
    "gen-3m": (3_000_000, 900_000),  # the scale of IMDb's movie graph
}
# Graphs of long shape, where scans take many steps: a path of 20,000 actors (film i joins actors
# i and i + 1), and a generated graph of 190,000 actors with a chain of 10,000 more attached to it.
SHAPES = {"path-20k": 20_000, "chain-200k": 200_000}
CHAIN_LENGTH = 10_000
# name -> (actors, films), generated with ids crafted to collide in a multiplicative hash
# (`generate-sample --ids colliding`); only loading is timed on them (measure_crafted_load).
CRAFTED = {"crafted-1m": (1_000_000, 300_000)}
CRAFTED_LOAD_TARGET_S = 1.0
SIZE_SETS = {
    "none": [],  # measure no data set: micro-benchmarks, profiles and BENCHMARKS.md only
    "small": ["wikipedia", "gen-30k"],
    "shapes": [*SHAPES],
    "all": ["wikipedia", "gen-30k", "gen-100k", "gen-1m", "gen-3m", *SHAPES, *CRAFTED],
}
ALIASES = {"30k": "gen-30k", "100k": "gen-100k", "1m": "gen-1m", "3m": "gen-3m",
           "wiki": "wikipedia", "crafted": "crafted-1m", "path": "path-20k",
           "chain": "chain-200k"}
MEASURED = ("wikipedia", *GENERATED, *SHAPES)  # data sets with figures in BENCHMARKS.md


def log(message):
    print("[bench] " + message, flush=True)


def sh(command, **kwargs):
    return subprocess.run(command, check=True, text=True, capture_output=True, **kwargs).stdout


def program_fingerprint():
    """A digest of the program's sources: figures of another digest belong to another version."""
    digest = hashlib.sha256()
    src = os.path.join(REPO, "src")
    for name in sorted(os.listdir(src)):
        with open(os.path.join(src, name), "rb") as f:
            digest.update(name.encode() + b"\0" + f.read())
    return digest.hexdigest()[:12]


def git_description():
    try:
        commit = sh(["git", "-C", REPO, "rev-parse", "--short", "HEAD"]).strip()
        dirty = sh(["git", "-C", REPO, "status", "--porcelain", "--", "src"]).strip()
        return commit + (" with uncommitted changes in src/" if dirty else "")
    except (subprocess.CalledProcessError, FileNotFoundError):
        return "unknown"


def machine():
    model = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        mem_kb = int(next(line for line in f if line.startswith("MemTotal:")).split()[1])
    return {"cores": os.cpu_count(), "cpu": model, "memory_gib": mem_kb / 2**20,
            "kernel": os.uname().release}


# ---------------------------------------------------------------------------------------------
# Data sets


class DataSet:
    """The program's fixed layout: <dir>/data/data_actor_graph/{Attori,FilmFiltrati}.txt,
    <dir>/run/data/Relazioni.txt, and the working directory <dir>/run with visualization/."""

    def __init__(self, name, root):
        self.name = name
        self.dir = os.path.join(root, name)
        self.lists = os.path.join(self.dir, "data", "data_actor_graph")
        self.run_dir = os.path.join(self.dir, "run")
        self.actors = os.path.join(self.lists, "Attori.txt")
        self.films = os.path.join(self.lists, "FilmFiltrati.txt")
        self.relations = os.path.join(self.run_dir, "data", "Relazioni.txt")
        self.top_c = os.path.join(self.run_dir, "visualization", "top_actors_c.txt")
        self.top_h = os.path.join(self.run_dir, "visualization", "top_actors_h.txt")

    def prepare(self, generator, seed):
        if os.path.isdir(self.dir):
            shutil.rmtree(self.dir)
        for d in (self.lists, os.path.join(self.run_dir, "data"),
                  os.path.join(self.run_dir, "visualization")):
            os.makedirs(d)
        if self.name == "wikipedia":
            # Linked, not copied: the shared data set stays outside the repository.
            for name, target in (("Attori.txt", self.actors), ("FilmFiltrati.txt", self.films),
                                 ("Relazioni.txt", self.relations)):
                os.symlink(os.path.join(SHARED_WIKIPEDIA, name), target)
            return
        if self.name in SHAPES:
            self.write_shape(generator, seed)
            return
        actors, films = {**GENERATED, **CRAFTED}[self.name]
        seed_option = [] if seed is None else ["--seed", str(seed)]
        ids_option = ["--ids", "colliding"] if self.name in CRAFTED else []
        sh([generator, "--actors", str(actors), "--films", str(films), *seed_option, *ids_option,
            "--lists-dir", self.lists, "--relations", self.relations])

    def write_shape(self, generator, seed):
        total = SHAPES[self.name]
        chain = total if self.name.startswith("path") else CHAIN_LENGTH
        first_id = 0
        attach = None
        if chain < total:
            # The generated part first; the chain's ids follow its largest id.
            seed_option = [] if seed is None else ["--seed", str(seed)]
            base = total - chain
            sh([generator, "--actors", str(base), "--films", str(int(base * FILMS_PER_ACTOR)),
                *seed_option, "--lists-dir", self.lists, "--relations", self.relations])
            with open(self.actors, "rb") as f:
                ids = [int(line.split(b"\t", 1)[0]) for line in f]
            with open(self.films, "rb") as f:
                film_ids = [int(line.split(b"\t", 1)[0]) for line in f]
            first_id = max(ids) + 1
            attach = ids[len(ids) // 2]
            first_film = max(film_ids) + 1
        else:
            first_film = 0
        with open(self.actors, "a") as actors, open(self.films, "a") as films, \
                open(self.relations, "a") as relations:
            for i in range(chain):
                actors.write("%d\tChain Actor %d\n" % (first_id + i, i))
            links = [(first_id + i, first_id + i + 1) for i in range(chain - 1)]
            if attach is not None:
                links.append((attach, first_id))
            for j, (a, b) in enumerate(links):
                films.write("%d\tChain Film %d\n" % (first_film + j, j))
                relations.write("%d\t%d\n%d\t%d\n" % (first_film + j, a, first_film + j, b))

    def sizes(self):
        def lines(path):
            with open(path, "rb") as f:
                return sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 20), b""))
        files = (self.actors, self.films, self.relations)
        return {"actors": lines(self.actors), "films": lines(self.films),
                "relations": lines(self.relations),
                "input_bytes": sum(os.path.getsize(p) for p in files)}


# ---------------------------------------------------------------------------------------------
# Measurements


def measure_program(ds, args, ranked):
    runs_wanted = 1 if ds.name in ("gen-1m", "gen-3m") else args.runs
    cap_s = args.cap_min * 60
    scratch = os.path.join(args.results, "scratch")
    os.makedirs(scratch, exist_ok=True)
    runs = []
    for i in range(runs_wanted):
        log("%s: program run %d of %d (cap %g min)" % (ds.name, i + 1, runs_wanted, args.cap_min))
        run = program_run.run_program(args.program, ds.run_dir, ranked, cap_s, scratch,
                                      "%s-%d" % (ds.name, i), args.quiet)
        log("  wall %.2f s, peak %.1f MiB, other jobs %.1f cores%s" % (
            run["wall_s"], run.get("peak_rss_kb", 0) / 1024, run.get("other_cores", -1),
            "" if run["finished"] else ", STOPPED at the cap"))
        runs.append(run)
        if not run["finished"]:
            break  # a capped run would only be capped again
    result = {"runs": runs, "cap_min": args.cap_min}
    finished = [r for r in runs if r["finished"]]
    if finished:
        result["wall_median_s"] = statistics.median(r["wall_s"] for r in finished)
        result["stages_median"] = {
            stage: statistics.median(r["stages"][stage] for r in finished)
            for stage in finished[0]["stages"]}
    result["peak_rss_kb"] = max(r.get("peak_rss_kb", 0) for r in runs)

    if runs[0]["stages"]["closeness"] is not None:
        log("%s: SCAN_STATISTICS run" % ds.name)
        stats_run = program_run.run_program(args.stats_program, ds.run_dir, ranked, cap_s,
                                             scratch, ds.name + "-stats", args.quiet)
        result["scan_statistics"] = stats_run["scan_statistics"]
        result["scan_statistics_finished"] = stats_run["finished"]
    else:
        log("%s: no SCAN_STATISTICS run: the closeness ranking did not end within the cap" %
            ds.name)
    return result


def measure_crafted_load(name, args):
    """Loading alone on a crafted data set: from the start of the process to its first output
    line (the film count, printed once the graph is built); each run is stopped there."""
    ds = DataSet(name, args.results)
    log("%s: preparing" % name)
    ds.prepare(args.generator, args.seed)
    times = []
    for i in range(args.runs):
        if args.quiet:
            program_run.wait_for_quiet(*args.quiet)
        load = program_run.load_average()
        start = time.perf_counter()
        process = subprocess.Popen([args.program], cwd=ds.run_dir, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        first_line = process.stdout.readline().decode("utf-8", "replace").strip()
        times.append(time.perf_counter() - start)
        process.kill()
        process.wait()
        log("  run %d of %d: %r after %.2f s (load average %.1f)" % (
            i + 1, args.runs, first_line, times[-1], load))
    return {"name": name, "sizes": ds.sizes(), "load_s": times,
            "load_median_s": statistics.median(times)}


def run_peer(ds, tool, args, efficiency, program_finished):
    out = os.path.join(args.results, "scratch", "%s-%s.json" % (ds.name, tool))
    if os.path.exists(out):
        os.remove(out)
    command = ["/usr/bin/python3", os.path.join(BENCH, "peers.py"), "--tool", tool,
               "--actors", ds.actors, "--films", ds.films, "--relations", ds.relations,
               "--cap-min", str(args.peer_cap_min), "--parallel-efficiency", "%.3f" % efficiency,
               "--samples", str(args.samples), "--out", out]
    if program_finished:
        command += ["--ours-c", ds.top_c, "--ours-h", ds.top_h]
    if ds.name == "wikipedia":
        command += ["--mode", "full"]  # always: it is the correctness check on real data
    elif ds.name == "gen-1m":
        command += ["--mode", "sample", "--sample-budget-s", str(2.5 * args.sample_budget_s)]
    else:
        command += ["--sample-budget-s", str(args.sample_budget_s)]
    log("%s: %s (cap %g min)" % (ds.name, tool, args.peer_cap_min))
    if args.quiet:
        program_run.wait_for_quiet(*args.quiet)
    timed_out = False
    cpu_before = program_run.cpu_seconds_busy()
    children_before = resource.getrusage(resource.RUSAGE_CHILDREN)
    started = program_run.time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               text=True, start_new_session=True)
    try:
        _, stderr = process.communicate(timeout=args.peer_cap_min * 60)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, 9)
        _, stderr = process.communicate()
        timed_out = True
    wall = program_run.time.perf_counter() - started
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    own = (children.ru_utime - children_before.ru_utime) + (
        children.ru_stime - children_before.ru_stime)
    result = {}
    if os.path.exists(out):
        with open(out) as f:
            result = json.load(f)
    result["other_cores"] = max(0.0, (program_run.cpu_seconds_busy() - cpu_before - own) / wall)
    if timed_out:
        result["timed_out"] = True
        result["status"] = "not finished within %g min (stopped while %s)" % (
            args.peer_cap_min, result.get("status", "starting"))
    elif process.returncode != 0:
        result["status"] = "failed (exit %d)" % process.returncode
        result["stderr"] = stderr[-1500:]
    log("  %s" % summarize_peer(result))
    return result


def summarize_peer(peer):
    parts = [peer.get("status", "?")]
    if "compute_s" in peer:
        parts.append("compute %.1f s" % peer["compute_s"])
    elif "estimate_compute_s" in peer:
        parts.append("estimated compute %.0f s" % peer["estimate_compute_s"])
    for measure in ("closeness", "harmonic"):
        check = peer.get("check_" + measure)
        if check:
            parts.append("%s check: %s" % (measure, check["status"]))
    return ", ".join(parts)


def extrapolate_unbuilt(peer, stored):
    """A library that could not build the graph: its per-source cost on the largest graph it did
    build, scaled by the adjacency size (V + 2E, what one breadth-first scan reads)."""
    done = [(s["sizes"], s["peers"][peer["tool"]]) for s in stored
            if s.get("peers", {}).get(peer["tool"], {}).get("per_source_s")]
    done = [(sizes, p) for sizes, p in done if p.get("edges")]
    if not done or not peer.get("edges"):
        return
    _, ref = max(done, key=lambda item: item[1]["edges"])
    scale = (peer["vertices"] + 2 * peer["edges"]) / (ref["vertices"] + 2 * ref["edges"])
    # per_source_s is one thread's time per source; the divisor spreads it over the threads.
    peer["extrapolated_from"] = "%d-vertex, %d-edge graph" % (ref["vertices"], ref["edges"])
    peer["estimate_compute_s"] = (ref["per_source_s"] * scale * peer["vertices"] /
                                  ref.get("parallel_divisor", 1.0))


def run_micro(args):
    out = os.path.join(args.results, "micro-bench.json")
    log("micro-benchmarks")
    try:
        subprocess.run([args.micro, "--benchmark_format=json", "--benchmark_out=" + out,
                        "--benchmark_out_format=json"], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=900)
    except (subprocess.CalledProcessError, subprocess.TimeoutExpired, FileNotFoundError) as e:
        log("  micro-benchmarks failed: %s" % e)
        return None
    with open(out) as f:
        data = json.load(f)
    rows = {}
    for b in data["benchmarks"]:
        rows[b["name"]] = {k: b[k] for k in ("real_time", "cpu_time", "time_unit", "iterations",
                                             "bytes_per_second", "items_per_second",
                                             "removed_per_s_per_thread", "input_MB") if k in b}
    return {"context": {k: data["context"].get(k) for k in ("date", "num_cpus", "load_avg")},
            "rows": rows}


def perf_report(data, sort, limit):
    report = subprocess.run(["perf", "report", "-i", data, "--no-children", "--stdio", "-g",
                             "none", "--sort", sort, "--percent-limit", "0.5"], check=True,
                            text=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    lines = [line[:150].rstrip() for line in report.splitlines()
             if line.strip() and not line.startswith("#")]
    return lines[:limit]


def with_source_text(lines):
    """Appends the source text to "file.cpp:N" entries of the program's own sources."""
    out = []
    for line in lines:
        match = re.search(r"(\w+\.(?:cpp|h)):(\d+)\s*$", line)
        path = os.path.join(REPO, "src", match.group(1)) if match else None
        if path and os.path.exists(path):
            with open(path) as f:
                source = f.read().splitlines()
            number = int(match.group(2))
            if 0 < number <= len(source):
                line = "%-32s %s" % (line.strip(), source[number - 1].strip()[:100])
        out.append(line)
    return out


def profile(args, ds, what):
    """perf profiles: of a program run (by symbol with call graphs recorded, then by source line,
    since the scan loop is inlined into the worker), or of the loading micro-benchmark."""
    scratch = os.path.join(args.results, "scratch")
    if what == "program":
        command, cwd = [args.perf_program], ds.run_dir
    else:
        command = [args.perf_micro, "--benchmark_filter=BM_Load", "--benchmark_min_time=2"]
        cwd = REPO
    sections = []
    try:
        data = os.path.join(scratch, "perf-%s-g.data" % what)
        subprocess.run(["perf", "record", "-g", "-o", data, "--"] + command, cwd=cwd, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=900)
        sections.append(("`perf record -g`, `perf report --no-children` (self time by symbol)",
                         perf_report(data, "dso,symbol", args.profile_lines)))
        if what == "program":
            data = os.path.join(scratch, "perf-%s-lines.data" % what)
            subprocess.run(["perf", "record", "-F", "999", "-o", data, "--"] + command, cwd=cwd,
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=900)
            sections.append(("`perf record -F 999`, `perf report --no-children --sort srcline` "
                             "(self time by source line)",
                             with_source_text(perf_report(data, "srcline", args.profile_lines))))
    except (subprocess.CalledProcessError, subprocess.TimeoutExpired, FileNotFoundError) as e:
        sections.append(("perf failed", [str(e)]))
    return sections


# ---------------------------------------------------------------------------------------------
# BENCHMARKS.md


def fmt_s(seconds):
    if seconds is None:
        return "–"
    if seconds >= 3600 * 24:
        return "%.0f d" % (seconds / 86400)
    if seconds >= 3600:
        return "%.1f h" % (seconds / 3600)
    if seconds >= 100:
        return "%.0f s" % seconds
    if seconds >= 10:
        return "%.1f s" % seconds
    return "%.2f s" % seconds


def mib(kb):
    return kb / 1024.0


def ours_total(entry):
    """(seconds, label) of the program's whole run on a data set; label "" when measured."""
    prog = entry["program"]
    if "wall_median_s" in prog:
        return prog["wall_median_s"], ""
    run = prog["runs"][0]
    if "closeness_estimate_s" in run:
        st = run["stages"]
        closeness = run["closeness_estimate_s"]
        # The harmonic ranking in the proportion it had to closeness on the largest finished
        # data set.
        return (st["loading"] or 0) + (st["listing"] or 0) + closeness * (
            1 + entry.get("harmonic_ratio", 0.0)), "estimated"
    return None, "not finished within %g min" % prog["cap_min"]


def peer_total(peer):
    """(seconds, label) of a library's whole job (graph construction + both measures)."""
    build = peer.get("construct_s", peer.get("project_s"))
    if peer.get("status") == "finished":
        return peer["construct_s"] + peer["compute_s"], ""
    if "estimate_compute_s" in peer:
        label = "estimated"
        if peer.get("extrapolated_from"):
            label = "estimated (extrapolated)"
        return (build or 0) + peer["estimate_compute_s"], label
    return None, peer.get("status", "not run")


def target_rows(entries, micro, meta):
    rows = []
    by_name = {e["name"]: e for e in entries}

    load = micro and micro["rows"].get("BM_Load/100000")
    if load:
        rate = load["bytes_per_second"] / 1e6
        rows.append(("Loading ≥ 200 MB/s of input on one core (LoadList + LinkRelations, "
                     "in memory, 100k-actor sample)", "%.0f MB/s" % rate,
                     "met" if rate >= 200 else "not met"))
    else:
        rows.append(("Loading ≥ 200 MB/s of input on one core", "micro-benchmark not run", "–"))

    for name in CRAFTED:
        crafted = meta.get("crafted_load", {}).get(name)
        label = "%s (%d actors, ids crafted to collide in a hash) loaded in < %g s, from " \
                "outside" % (name, CRAFTED[name][0], CRAFTED_LOAD_TARGET_S)
        if crafted:
            t = crafted["load_median_s"]
            rows.append((label, "%.2f s (median of %d runs)" % (t, len(crafted["load_s"])),
                         "met" if t < CRAFTED_LOAD_TARGET_S else "not met"))
        else:
            rows.append((label, "not measured", "–"))

    big = by_name.get("gen-1m")
    if big and big["program"]["runs"][0]["stages"]["loading"] is not None:
        t = big["program"]["runs"][0]["stages"]["loading"]
        rate = big["sizes"]["input_bytes"] / t / 1e6
        rows.append(("1M actors / 5M relations loaded (and graph built) in < 5 s, from outside",
                     "%.2f s (%.0f MB/s of input, files and process start included)" % (t, rate),
                     "met" if t < 5 else "not met"))
    else:
        rows.append(("1M actors / 5M relations loaded in < 5 s", "1M graph not measured", "–"))

    for e in entries:
        prog = e["program"]
        allowance = 3 * e["sizes"]["input_bytes"] + WORKER_COUNT * MIB_PER_WORKER * 2**20
        peak = prog["peak_rss_kb"] * 1024
        note = "" if prog["runs"][0]["finished"] else " (run stopped at the cap, during the ranking)"
        rows.append(("Peak RSS ≤ 3 × input + %d MiB (%d workers × %d MiB), %s" % (
            WORKER_COUNT * MIB_PER_WORKER, WORKER_COUNT, MIB_PER_WORKER, e["name"]),
            "%.1f MiB of %.1f MiB allowed (%.2f × input)%s" % (
                peak / 2**20, allowance / 2**20, peak / e["sizes"]["input_bytes"], note),
            "met" if peak <= allowance else "not met"))

    # Whole-run times (median), and the memory of the IMDb-scale graph.
    for name, limit in (("wikipedia", 0.25), ("gen-100k", 1.0), ("gen-1m", 30.0),
                        ("gen-3m", 120.0), ("path-20k", 2.0), ("chain-200k", 2.0)):
        label = "%s: whole run ≤ %s" % (name, fmt_s(limit))
        e = by_name.get(name)
        total = ours_total(e)[0] if e else None
        if total is None:
            rows.append((label, "not measured", "–"))
        else:
            rows.append((label, fmt_s(total), "met" if total <= limit else "not met"))
    imdb = by_name.get("gen-3m")
    if imdb:
        peak = imdb["program"]["peak_rss_kb"] / 2**20
        rows.append(("gen-3m: peak RSS ≤ 2 GiB", "%.2f GiB" % peak,
                     "met" if peak <= 2 else "not met"))

    wiki = by_name.get("wikipedia")
    for tool, factor in (("graph-tool", 20), ("igraph", 40)):
        label = "Wikipedia: full run ≥ %d× faster than %s%s" % (
            factor, tool, " (all cores)" if tool == "graph-tool" else " (one thread)")
        if not wiki or tool not in wiki.get("peers", {}):
            rows.append((label, "not measured", "–"))
            continue
        ours, ours_label = ours_total(wiki)
        theirs, their_label = peer_total(wiki["peers"][tool])
        if ours is None or theirs is None:
            rows.append((label, "not measured (%s)" % (ours_label or their_label), "–"))
            continue
        ratio = theirs / ours
        rows.append((label, "%.1f× (%s vs %s%s)" % (ratio, fmt_s(theirs), fmt_s(ours),
                                                    ", " + their_label if their_label else ""),
                     "met" if ratio >= factor else "not met"))
    return rows


def render_figures(meta, entries, micro, profiles, plot_name):
    out = []
    w = out.append
    w(FIGURES_BEGIN)
    w("<!-- program: %s -->" % meta["fingerprint"])
    w("")
    by_command = {}
    for e in entries:
        by_command.setdefault((e.get("command", "?"), e["date"]), []).append(e["name"])
    w("Produced by %s, program sources %s (commit %s)." % (
        " and ".join("`%s` on %s (%s)" % (command, date, ", ".join(names))
                     for (command, date), names in by_command.items()),
        meta["fingerprint"], meta["commit"]))
    m = meta["machine"]
    w("")
    w("**Machine:** %d cores, %s, %.0f GiB memory, Linux %s. The machine is shared with other "
      "jobs: while the program ran, the rest of the machine kept %.1f to %.1f cores busy on "
      "average (column *others*; the CPU time of every process less the program's own, so the "
      "benchmark's own pipe reader counts there too), and a figure measured beside a busy "
      "neighbour is slower than the program alone." % (
          m["cores"], m["cpu"], m["memory_gib"], m["kernel"], meta["others_min"],
          meta["others_max"]))
    w("")
    w("## Targets")
    w("")
    w("| target | measured | status |")
    w("|---|---|---|")
    for target, figure, status in target_rows(entries, micro, meta):
        w("| %s | %s | **%s** |" % (target, figure, status))
    w("")

    w("## Data sets")
    w("")
    w("| data set | actors | films | relations | input bytes | actor-graph edges | measured on |")
    w("|---|---:|---:|---:|---:|---:|---|")
    for e in entries:
        s = e["sizes"]
        edges = next((p["edges"] for p in e.get("peers", {}).values() if p.get("edges")), None)
        w("| %s | %d | %d | %d | %d | %s | %s, `%s` |" % (
            e["name"], s["actors"], s["films"], s["relations"], s["input_bytes"],
            "%d" % edges if edges else "–", e["date"], e.get("command", "?")))
    w("")
    w("Generated graphs: `generate-sample --actors N --films 0.3N` (5 relations per actor, the "
      "generator's fixed rate). 0.3 films per actor and 5 roles per actor give casts of about 17 "
      "on average, with a heavy tail up to 800, as in IMDb-like casts where actors far outnumber "
      "films; the Wikipedia lists (1.27 films per actor, 4.7 relations per actor) cover the "
      "opposite proportion with real data.")
    w("")

    w("## This program")
    w("")
    w("Median of the finished runs; stages timed from outside through the output pipe (see "
      "`bench/program_run.py`). One pass of searches serves both rankings, so *closeness* is the "
      "time of that pass and *harmonic* that of printing the harmonic lines it held.")
    w("")
    w("| data set | runs | loading + graph | listing | closeness | harmonic | table | total | "
      "peak RSS | RSS / input | others (cores) |")
    w("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for e in entries:
        prog = e["program"]
        runs = prog["runs"]
        peak = prog["peak_rss_kb"]
        ratio = peak * 1024 / e["sizes"]["input_bytes"]
        others = "–"
        if all("other_cores" in r for r in runs):
            others = "/".join("%.1f" % r["other_cores"] for r in runs)
        if "stages_median" in prog:
            st = prog["stages_median"]
            w("| %s | %d | %s | %s | %s | %s | %s | %s | %.1f MiB | %.2f | %s |" % (
                e["name"], len(runs), fmt_s(st["loading"]), fmt_s(st["listing"]),
                fmt_s(st["closeness"]), fmt_s(st["harmonic"]), fmt_s(st["table"]),
                fmt_s(prog["wall_median_s"]), mib(peak), ratio, others))
        else:
            run = runs[0]
            st = run["stages"]
            closeness = "not finished within %g min" % prog["cap_min"]
            if "closeness_estimate_s" in run:
                closeness = "%s estimated (%.1f%% of scans done at the stop)" % (
                    fmt_s(run["closeness_estimate_s"]), 100 * run["closeness_progress"])
            total, label = ours_total(e)
            w("| %s | 1, stopped at %g min | %s | %s | %s | %s | – | %s | %.1f MiB | %.2f | %s |" % (
                e["name"], prog["cap_min"], fmt_s(st["loading"]), fmt_s(st["listing"]),
                closeness, fmt_s(st["harmonic"]) if st["harmonic"] else "not reached",
                (fmt_s(total) + " " + label) if total else label, mib(peak), ratio, others))
    w("")
    if any("closeness_estimate_s" in e["program"]["runs"][0] for e in entries):
        w("A run stopped at its cap: loading and memory are measured (the scan buffers are "
          "allocated when the ranking starts, so the peak is reached); the closeness time is the "
          "time so far scaled by the share of scans done (an over-estimate, as pruning gets "
          "stronger while the ranking fills), and the total adds the harmonic ranking in the "
          "proportion harmonic / closeness of the largest finished data set.")
        w("")

    w("### Scans (SCAN_STATISTICS build)")
    w("")
    w("Decided early: abandoned before the test at a single entry would have shown it (from the "
      "component sizes, landmark distances and reach caps). Steps are those of the multi-source "
      "searches, summed over the workers and shared by both rankings (dense: a pass over every "
      "actor).")
    w("")
    w("| data set | ranking | completed | abandoned | decided early | entries removed | "
      "removed per scan | steps (dense) |")
    w("|---|---|---:|---:|---:|---:|---:|---:|")
    for e in entries:
        stats = e["program"].get("scan_statistics")
        if not stats:
            w("| %s | – | not measured: the ranking did not end within the cap | | | | | |" %
              e["name"])
            continue
        for ranking in ("closeness", "harmonic"):
            if ranking in stats:
                s = stats[ranking]
                steps = ("%d (%d)" % (s["levels"], s["dense_levels"]) if "levels" in s else "–")
                w("| %s | %s | %d | %d | %s | %d | %.0f | %s |" % (
                    e["name"], ranking, s["completed"], s["abandoned"],
                    s["decided_early"] if "decided_early" in s else "–", s["entries_removed"],
                    s["removed_per_scan"], steps))
    w("")

    w("## Peers")
    w("")
    if not any(e.get("peers") for e in entries):
        w("Not measured in this run (`--no-peers`); the last figures with the peers are in the "
          "History section below.")
        w("")
    else:
        w("igraph %s (one thread) and graph-tool %s (OpenMP, %s threads), from Debian's packages, "
          "computing closeness (converted to the form printed here) and harmonic centrality for "
          "every actor of the projected actor graph. *Build* is reading the lists, projecting and "
          "deduplicating the edges (numpy) and building the library's graph; *compute* is both "
          "measures. Ratios are the library's time over this program's." % (
              meta.get("igraph_version", "?"), meta.get("graph_tool_version", "?"),
              meta.get("graph_tool_threads", "?")))
        w("")
        w("| data set | library | status | build | closeness | harmonic | total | total ratio | "
          "compute ratio | top-100 check | others (cores) |")
        w("|---|---|---|---:|---:|---:|---:|---:|---:|---|---:|")
        for e in entries:
            ours, ours_label = ours_total(e)
            prog = e["program"]
            ours_compute = None
            if "stages_median" in prog:
                ours_compute = prog["stages_median"]["closeness"] + prog["stages_median"]["harmonic"]
            for tool in ("igraph", "graph-tool"):
                peer = e.get("peers", {}).get(tool)
                if not peer:
                    continue
                total, label = peer_total(peer)
                if peer.get("status") == "finished":
                    cl, hm, comp = peer["closeness_s"], peer["harmonic_s"], peer["compute_s"]
                    status = "finished"
                elif "estimate_compute_s" in peer:
                    cl = peer.get("estimate_closeness_s")
                    hm = peer.get("estimate_harmonic_s")
                    comp = peer["estimate_compute_s"]
                    if peer.get("extrapolated_from"):
                        status = "%s; estimated from the per-source time on the %s" % (
                            peer.get("error", peer["status"]), peer["extrapolated_from"])
                        cl = hm = None
                    else:
                        status = "estimated from %d sampled sources" % peer["samples"]
                        if peer.get("timed_out"):
                            status += "; " + peer["status"]
                        else:
                            status += " (all actors would take longer than the %g-min cap)" % (
                                meta["peer_cap_min"])
                else:
                    cl = hm = comp = None
                    status = peer.get("status", "?")
                checks = []
                for measure in ("closeness", "harmonic"):
                    c = peer.get("check_" + measure)
                    if c:
                        checks.append("%s %s" % (measure, c["status"]))
                        checks.extend("(%s)" % p for p in c.get("problems", [])[:3])
                total_ratio = "%.1f×%s" % (total / ours, " est." if label or ours_label else "") \
                    if total and ours else "–"
                comp_ratio = "%.1f×%s" % (comp / ours_compute, " est." if label else "") \
                    if comp and ours_compute else "–"
                w("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
                    e["name"], tool, status, fmt_s(peer.get("construct_s")), fmt_s(cl), fmt_s(hm),
                    fmt_s(total) + (" est." if label else ""), total_ratio, comp_ratio,
                    "; ".join(checks) if checks else "not checked",
                    "%.1f" % peer["other_cores"] if "other_cores" in peer else "–"))
        w("")
        w("The check: every value of the program's top-100 file equals the library's value for that "
          "actor to the 6 printed significant digits, the list is best first, and no actor outside "
          "it has a library value beyond the list's last one (actors tied at the cut may be any). "
          "The conversions (1/S and the component size r into (r−1)²/((|A|−1)·S)) are verified on a "
          "hand-worked nine-actor graph before every run (`peers.py --self-check`). Estimated figures "
          "time the library's own calls on a seeded random sample of sources (igraph: batches of up "
          "to 64 sources per call; graph-tool: one source per call, on one thread) and scale to "
          "every actor; graph-tool's are divided by its threads × its parallel efficiency (%.2f, "
          "measured on the largest graph where it finished the full run). A library that cannot "
          "build the graph in the machine's memory is estimated from its time per source on the "
          "largest graph it did build, scaled by the adjacency size V + 2E." % meta.get(
              "efficiency", 0.7))
        w("")
        accuracy = []
        for e in entries:
            for tool, peer in e.get("peers", {}).items():
                if peer.get("status") == "finished" and peer.get("estimate_compute_s"):
                    accuracy.append("%s on %s: sample of %d sources %s, full run %s (%.2f×)" % (
                        tool, e["name"], peer["samples"], fmt_s(peer["estimate_compute_s"]),
                        fmt_s(peer["compute_s"]), peer["estimate_compute_s"] / peer["compute_s"]))
        if accuracy:
            w("How good the sampling is, where a library also finished the full run (its short "
              "sample, extrapolated, against the measured time): " + "; ".join(accuracy) + ".")
            w("")
    w("![time against graph size](bench/%s)" % plot_name)
    w("")

    w("## Micro-benchmarks")
    w("")
    if micro:
        w("`build-bench/bench/micro-bench` (Google Benchmark; load average %s at its start):" %
          ", ".join("%.1f" % x for x in (micro["context"].get("load_avg") or [])))
        w("")
        w("| benchmark | time per iteration | rate |")
        w("|---|---:|---|")
        for name, r in micro["rows"].items():
            rate = []
            if "bytes_per_second" in r:
                rate.append("%.0f MB/s of input (%.1f MB)" % (r["bytes_per_second"] / 1e6,
                                                              r.get("input_MB", 0)))
            if "removed_per_s_per_thread" in r:
                rate.append("%.1f M entries removed/s, %.1f M/s per thread" % (
                    r["items_per_second"] / 1e6, r["removed_per_s_per_thread"] / 1e6))
            elif "items_per_second" in r:
                rate.append("%.0f sources ranked/s" % r["items_per_second"])
            w("| %s | %.1f %s | %s |" % (name, r["real_time"], r["time_unit"], "; ".join(rate)))
    else:
        w("Not run.")
    w("")

    if profiles:
        w("## Profiles")
        w("")
        w("Targets not met are findings; these profiles show where the time goes (top lines; "
          "the program built Release with `-g -fno-omit-frame-pointer` in build-bench-perf).")
        for title, sections in profiles:
            for how, lines in sections:
                w("")
                w("%s, %s:" % (title, how))
                w("")
                w("```")
                w("\n".join(lines))
                w("```")
        w("")
    w(FIGURES_END)
    return "\n".join(out)


HEADER = """# Benchmarks

How fast this program ranks, how much memory it takes, and how it compares with the graph libraries
users would pick instead. Everything here is written by `make bench` (`bench/run.sh`, see the
README's Benchmarks section); rerun it after a change to the program, and the figures of the
previous version move to the history at the end.
"""


def write_benchmarks_md(path, figures, fingerprint):
    history = []
    if os.path.exists(path):
        with open(path) as f:
            old = f.read()
        if HISTORY_HEADING in old:
            history_text = old.split(HISTORY_HEADING, 1)[1].strip("\n")
            if history_text.strip():
                history.append(history_text)
        match = re.search(re.escape(FIGURES_BEGIN) + r"(.*?)" + re.escape(FIGURES_END), old,
                          re.S)
        old_print = re.search(r"<!-- program: (\w+) -->", old)
        if match and old_print and old_print.group(1) != fingerprint:
            date = re.search(r"Produced by .*? on ([^(]+?) \(", match.group(1))
            block = match.group(1).replace("<!-- program: %s -->" % old_print.group(1), "")
            block = re.sub(r"^(#+) ", r"\1## ", block, flags=re.M)  # one level down
            history.insert(0, "### Before: program %s%s\n%s" % (
                old_print.group(1), ", " + date.group(1).strip() if date else "",
                block.rstrip()))
    # The section of bench/mpi_bench.py, between its markers, is kept as it is.
    mpi = re.search(r"<!-- mpi:begin -->.*?<!-- mpi:end -->", old, re.S) if os.path.exists(
        path) else None
    text = HEADER + "\n" + figures + "\n\n" + (mpi.group(0) + "\n\n" if mpi else "")
    text += HISTORY_HEADING + "\n\n"
    text += "\n\n".join(history) if history else "No earlier figures."
    with open(path, "w") as f:
        f.write(text.rstrip() + "\n")


def plot(entries, results, png_path):
    """Time of the whole job against the number of actors, one colour per tool, log-log: the
    generated graphs as a line (estimated figures as open circles), Wikipedia as a diamond, the long
    graphs (path and chain) as triangles apart from the line."""
    points = {}  # (tool, kind) -> [(actors, seconds)]
    for e in entries:
        x = e["sizes"]["actors"]
        rows = [("this program",) + ours_total(e)]
        rows += [(tool,) + peer_total(peer) for tool, peer in e.get("peers", {}).items()]
        for tool, total, label in rows:
            if not total:
                continue
            if e["name"] == "wikipedia":
                kind = "Wikipedia"
            elif e["name"] in SHAPES:
                kind = "long"
            else:
                kind = "estimated" if label else "measured"
            points.setdefault((tool, kind), []).append((x, total))
    colours = {"this program": 1, "igraph": 2, "graph-tool": 3}
    styles = {"measured": "with linespoints pt 7 ps 1.5", "estimated": "with points pt 6 ps 2",
              "Wikipedia": "with points pt 13 ps 2", "long": "with points pt 9 ps 2"}
    titles = {"measured": "%s, generated", "estimated": "%s, generated (estimated)",
              "Wikipedia": "%s, Wikipedia", "long": "%s, long graphs (path, chain)"}
    data_path = os.path.join(results, "plot.dat")
    plots = []
    with open(data_path, "w") as f:
        for tool in colours:
            for kind in styles:
                if (tool, kind) not in points:
                    continue
                f.write("# %s, %s\n" % (tool, kind))
                for x, y in sorted(points[(tool, kind)]):
                    f.write("%d %.6g\n" % (x, y))
                f.write("\n\n")
                plots.append("'%s' index %d %s lc %d title '%s'" % (
                    data_path, len(plots), styles[kind], colours[tool], titles[kind] % tool))
    if not plots:
        return False
    script = "\n".join([
        "set terminal pngcairo size 1100,600 font ',11'",
        "set output '%s'" % png_path,
        "set logscale xy",
        "set xrange [10000:5000000]",
        "set xlabel 'actors'",
        "set ylabel 'seconds: graph construction + both measures for every actor'",
        "set title 'Closeness and harmonic centrality of every actor: time against graph size'",
        "set key outside right top",
        "set grid",
        "set format x '10^{%L}'",
        "set format y '10^{%L}'",
        "plot " + ", ".join(plots),
    ])
    try:
        subprocess.run(["gnuplot"], input=script, text=True, check=True, capture_output=True)
    except (subprocess.CalledProcessError, FileNotFoundError) as e:
        log("gnuplot failed: %s" % e)
        return False
    return True


# ---------------------------------------------------------------------------------------------


def parse_args():
    parser = argparse.ArgumentParser(description="Benchmark the program against igraph and "
                                     "graph-tool and write BENCHMARKS.md.")
    parser.add_argument("--sizes", default="all",
                        help="small (Wikipedia + 30k), all, none (stored results only), or a "
                        "comma list of wikipedia, 30k, 100k, 1m, 3m, path, chain, shapes, crafted (loading only, on "
                        "crafted ids)")
    parser.add_argument("--runs", type=int, default=3, help="program runs per data set (1M: 1)")
    parser.add_argument("--cap-min", type=float, default=20.0, help="cap of one program run")
    parser.add_argument("--peer-cap-min", type=float, default=10.0, help="cap of one peer run")
    parser.add_argument("--samples", type=int, default=1000,
                        help="most sampled sources of an estimated peer run")
    parser.add_argument("--sample-budget-s", type=float, default=120.0,
                        help="time spent on sampled sources by an estimated peer run (the 1M "
                        "graph: 2.5 times this)")
    parser.add_argument("--seed", type=int, default=None,
                        help="seed of the generated graphs (default: the generator's own)")
    parser.add_argument("--quiet-cores", type=float, default=None,
                        help="before each timed run, wait until other jobs keep at most this "
                        "many cores busy (default: do not wait)")
    parser.add_argument("--quiet-wait", type=float, default=300.0,
                        help="longest wait for --quiet-cores, in seconds")
    parser.add_argument("--render-only", action="store_true",
                        help="measure nothing: write BENCHMARKS.md and the plot again from the "
                        "stored results of this version of the program")
    parser.add_argument("--no-peers", action="store_true")
    parser.add_argument("--no-micro", action="store_true")
    parser.add_argument("--no-profile", action="store_true")
    parser.add_argument("--profile-lines", type=int, default=25,
                        help="lines of each perf report kept in BENCHMARKS.md")
    parser.add_argument("--build-dir", default=os.path.join(REPO, "build-bench"))
    parser.add_argument("--stats-build-dir", default=os.path.join(REPO, "build-bench-stats"))
    parser.add_argument("--perf-build-dir", default=os.path.join(REPO, "build-bench-perf"))
    parser.add_argument("--results", default=os.path.join(BENCH, "results"))
    parser.add_argument("--output", default=os.path.join(REPO, "BENCHMARKS.md"))
    parser.add_argument("--command", default="make bench", help="shown in BENCHMARKS.md")
    args = parser.parse_args()
    args.program = os.path.join(args.build_dir, "actor-centrality")
    args.generator = os.path.join(args.build_dir, "tools", "generate-sample")
    args.micro = os.path.join(args.build_dir, "bench", "micro-bench")
    args.stats_program = os.path.join(args.stats_build_dir, "actor-centrality")
    args.perf_program = os.path.join(args.perf_build_dir, "actor-centrality")
    args.perf_micro = os.path.join(args.perf_build_dir, "bench", "micro-bench")
    args.quiet = None if args.quiet_cores is None else (args.quiet_cores, args.quiet_wait)
    names = []
    for part in args.sizes.split(","):
        part = part.strip()
        for name in SIZE_SETS.get(part, [ALIASES.get(part, part)]):
            if name not in (*MEASURED, *CRAFTED):
                parser.error("unknown data set %r" % part)
            if name not in names:
                names.append(name)
    args.names = names
    return args


def load_stored(results, fingerprint):
    """The stored results of this version of the program, and those of earlier versions for the
    data sets that this version has not measured yet (kept in BENCHMARKS.md, labelled, so that a
    quick run does not erase the figures of the data sets it does not rerun)."""
    stored, earlier = {}, {}
    for name in MEASURED:
        path = os.path.join(results, name + ".json")
        if os.path.exists(path):
            with open(path) as f:
                entry = json.load(f)
            if entry.get("fingerprint") == fingerprint:
                stored[name] = entry
            else:
                earlier[name] = entry
    return stored, earlier


def load_json(path, default=None):
    if not os.path.exists(path):
        return default
    with open(path) as f:
        return json.load(f)


def save_json(path, value):
    with open(path, "w") as f:
        json.dump(value, f, indent=1)


def measure(args, meta, stored):
    """Runs every measurement of this invocation; stores each data set's results as it goes."""
    if not args.no_peers:
        log("peer conventions on a hand-worked graph")
        check = subprocess.run(["/usr/bin/python3", os.path.join(BENCH, "peers.py"),
                                "--self-check", os.path.join(args.results, "scratch",
                                                             "self-check")],
                               text=True, capture_output=True)
        sys.stdout.write(check.stdout)
        if check.returncode != 0:
            sys.exit("peer conversion check failed:\n" + check.stderr)
        versions = sh(["/usr/bin/python3", "-c",
                       "import igraph, graph_tool as g; print(igraph.__version__); "
                       "print(g.__version__.split()[0]); print(g.openmp_get_num_threads())"])
        meta["igraph_version"], meta["graph_tool_version"], meta["graph_tool_threads"] = \
            versions.split()

    efficiency = 0.7  # graph-tool's, until measured on a graph it finishes
    for entry in stored.values():
        gt = entry.get("peers", {}).get("graph-tool", {})
        if gt.get("parallel_efficiency"):
            efficiency = gt["parallel_efficiency"]
    for name in args.names:
        if name in CRAFTED:
            meta.setdefault("crafted_load", {})[name] = measure_crafted_load(name, args)
            continue
        ds = DataSet(name, args.results)
        if name == "wikipedia" and not os.path.exists(os.path.join(SHARED_WIKIPEDIA,
                                                                   "Relazioni.txt")):
            log("wikipedia: skipped, %s is absent" % os.path.normpath(SHARED_WIKIPEDIA))
            continue
        log("%s: preparing" % name)
        ds.prepare(args.generator, args.seed)
        entry = {"name": name, "sizes": ds.sizes(), "fingerprint": meta["fingerprint"],
                 "date": meta["date"], "command": args.command}
        ranked = program_run.ranked_actor_count(ds.actors)
        entry["program"] = measure_program(ds, args, ranked)
        if not args.no_peers:
            entry["peers"] = {}
            finished = entry["program"]["runs"][0]["finished"]
            for tool in ("igraph", "graph-tool"):
                peer = run_peer(ds, tool, args, efficiency, finished)
                if peer.get("status") == "out of memory":
                    extrapolate_unbuilt(peer, list(stored.values()))
                entry["peers"][tool] = peer
                if tool == "graph-tool" and peer.get("parallel_efficiency"):
                    efficiency = peer["parallel_efficiency"]
        stored[name] = entry
        save_json(os.path.join(args.results, name + ".json"), entry)
    meta["efficiency"] = efficiency


def profiles_for(args, entries, micro, meta):
    """perf profiles for the targets not met."""
    statuses = {t: s for t, _, s in target_rows(entries, micro, meta)}
    missed = [t for t, s in statuses.items() if s == "not met"]
    profiles = []
    if any("faster than" in t or "RSS" in t for t in missed):
        small = next((e for e in entries if e["name"] == "wikipedia"), entries[0])
        log("profile: program on %s" % small["name"])
        profiles.append(("Whole run on %s" % small["name"],
                         profile(args, DataSet(small["name"], args.results), "program")))
    if any(t.startswith("Loading") or t.startswith("1M actors") for t in missed):
        log("profile: loading micro-benchmark")
        profiles.append(("Loading micro-benchmark (BM_Load, 100k-actor sample)",
                         profile(args, None, "loading")))
    return profiles


def main():
    args = parse_args()
    os.makedirs(os.path.join(args.results, "scratch"), exist_ok=True)
    fingerprint = program_fingerprint()
    stored, earlier = load_stored(args.results, fingerprint)
    meta_path = os.path.join(args.results, "meta.json")
    micro_path = os.path.join(args.results, "micro-bench.summary.json")
    profiles_path = os.path.join(args.results, "profiles.json")
    if args.render_only:
        # BENCHMARKS.md again from the stored results of this version of the program.
        meta = load_json(meta_path, {})
        if meta.get("fingerprint") != fingerprint:
            sys.exit("no stored results of this version of the program to render")
        micro = load_json(micro_path)
        profiles = load_json(profiles_path, {}).get("profiles", [])
    else:
        meta = {"fingerprint": fingerprint, "commit": git_description(), "machine": machine(),
                "date": datetime.datetime.now().strftime("%Y-%m-%d %H:%M"),
                "command": args.command, "peer_cap_min": args.peer_cap_min}
        old_meta = load_json(meta_path, {})
        if old_meta.get("fingerprint") == fingerprint:
            for key in ("igraph_version", "graph_tool_version", "graph_tool_threads",
                        "crafted_load"):
                if key in old_meta:
                    meta.setdefault(key, old_meta[key])
        measure(args, meta, stored)
        micro = None if args.no_micro else run_micro(args)
        if micro:
            save_json(micro_path, micro)
        elif load_json(meta_path, {}).get("fingerprint") == fingerprint:
            micro = load_json(micro_path)

    entries = [stored[n] for n in MEASURED if n in stored]
    if not entries:
        sys.exit("no data set measured")
    current = list(entries)
    for n in MEASURED:
        if n in earlier and n not in stored:
            e = dict(earlier[n])
            e["name"] = "%s (earlier version %s, %s)" % (n, e.get("fingerprint", "?")[:8],
                                                         e.get("date", "?"))
            e["stale"] = True
            entries.append(e)
    finished = [e for e in entries if "stages_median" in e["program"]]
    if finished:
        largest = max(finished, key=lambda e: e["sizes"]["actors"])["program"]["stages_median"]
        for e in entries:
            e["harmonic_ratio"] = largest["harmonic"] / max(largest["closeness"], 1e-9)
    others = [r.get("other_cores", 0.0) for e in entries for r in e["program"]["runs"]]
    meta["others_min"], meta["others_max"] = min(others), max(others)

    if not args.render_only:
        profiles = [] if args.no_profile else profiles_for(args, current, micro, meta)
        save_json(profiles_path, {"fingerprint": fingerprint, "profiles": profiles})
        save_json(meta_path, meta)

    plot_name = "time-vs-size.png"
    plot(entries, args.results, os.path.join(BENCH, plot_name))
    figures = render_figures(meta, entries, micro, profiles, plot_name)
    write_benchmarks_md(args.output, figures, fingerprint)
    log("wrote %s" % args.output)
    for target, figure, status in target_rows(entries, micro, meta):
        log("%s: %s — %s" % (status, target, figure))


if __name__ == "__main__":
    main()
