#!/usr/bin/python3
"""The measuring half of `make bench`: this program against igraph and graph-tool, as data.

For each data set it runs the program (median wall time, time of each stage read from outside
through the output pipe, peak RSS from GNU time), once more built with SCAN_STATISTICS, then
igraph and graph-tool on the same lists (peers.py: full runs, or timed samples estimated to every
actor; on the graphs of the shapes4 set, whose scans share nothing, plain-scan instead, alternated
with the program), the micro-benchmarks, and perf when a target is missed. Each data set's
figures go to bench/results/<name>.json as they are measured; at the end all of them go to one
data file, bench/figures.json (committed), from which bench/render.py writes BENCHMARKS.md and
the plot.
Data sets this run does not measure keep the figures of the run that last did, labelled with that
run's date and commit.

Run through bench/run.sh (which installs the packages and builds); --help lists the options.
"""

import argparse
import datetime
import json
import os
import random
import re
import resource
import select
import shutil
import signal
import statistics
import subprocess
import sys
import time

import render

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(REPO, "bench")
FIGURES = os.path.join(BENCH, "figures.json")
SHARED_WIKIPEDIA = os.path.join(REPO, "..", "shared", "data", "wikipedia-movies")

# name -> (actors, films), 5 relations per actor (the generator's rate).
GENERATED = {"gen-30k": (30_000, 9_000), "gen-100k": (100_000, 30_000),
             "gen-1m": (1_000_000, 300_000), "gen-3m": (3_000_000, 900_000),
             "gen-10m": (10_000_000, 3_000_000)}
# Long graphs: a path of 20,000 actors; a generated graph of 190,000 with a 10,000-actor chain.
SHAPES = {"path-20k": 20_000, "chain-200k": 200_000}
CHAIN_LENGTH = 10_000
CRAFTED = {"crafted-1m": (1_000_000, 300_000)}  # ids that collide in a hash; loading only
# A generated core of 20,000 actors alone and beside 2M entries that no scan needs: films nobody
# plays in, actors in no film, actors each alone in a film of their own. What the padding adds to
# the peak RSS is the memory that grows with the whole graph instead of the work.
CORE = (20_000, 6_000)
PADDING = 2_000_000
PADDED = {"core-20k": None, "core-20k+films": "films", "core-20k+actors": "actors",
          "core-20k+alone": "alone"}
# Graphs whose scans share nothing, measured side by side with plain-scan (one complete scan per
# actor) instead of the libraries; in no set but their own (shapes4).
PLAIN_SHAPES = ("cycle-20k", "films8-10k", "isolated-1m", "small-1m")
ONE_RUN = ("gen-1m", "gen-3m", "gen-10m")
PROGRAM_ONLY = ("gen-10m", *PADDED)  # no statistics build, no peers: size and memory are asked
ORDER = ("wikipedia", "gen-30k", "gen-100k", "gen-1m", "gen-3m", "gen-10m", "path-20k",
         "chain-200k", *PADDED)
SIZE_SETS = {"none": [], "small": ["wikipedia", "gen-30k"], "shapes": list(SHAPES),
             "all": ["wikipedia", "gen-30k", "gen-100k", "gen-1m", "gen-3m", *SHAPES, *CRAFTED],
             "shapes4": list(PLAIN_SHAPES), "padded": list(PADDED)}
ALIASES = {"wiki": "wikipedia", "30k": "gen-30k", "100k": "gen-100k", "1m": "gen-1m",
           "3m": "gen-3m", "10m": "gen-10m", "path": "path-20k", "chain": "chain-200k",
           "crafted": "crafted-1m"}
BANNER = "Grafo, grafo delle mie brame".encode()
TABLE_HEADER = b"CLOSENESS CENTRALITY"
STATS_LINE = re.compile(r"^(closeness|harmonic) scans: completed (\d+), abandoned (\d+) "
                        r"\(decided early (\d+)\), entries removed (\d+), levels (\d+) "
                        r"\(dense (\d+)\)$")


def log(message):
    print("[bench] " + message, flush=True)


def sh(command, **kwargs):
    return subprocess.run(command, check=True, text=True, capture_output=True, **kwargs).stdout


def now():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")


def sources_commit(*paths):
    """The program's version: the last commit that changed src/ (and `paths`), marked when the
    working tree changes them."""
    paths = ("src", *paths)
    try:
        commit = sh(["git", "-C", REPO, "log", "-1", "--format=%h", "--", *paths]).strip()
        if sh(["git", "-C", REPO, "status", "--porcelain", "--", *paths]).strip():
            commit += " with uncommitted changes in %s" % ", ".join(paths)
        return commit
    except (subprocess.CalledProcessError, FileNotFoundError):
        return "unknown"


def load_average():
    with open("/proc/loadavg") as f:
        return [float(x) for x in f.read().split()[:3]]


def cpu_seconds_busy():
    """CPU seconds spent by every process on the machine since boot."""
    with open("/proc/stat") as f:
        fields = [int(x) for x in f.readline().split()[1:]]
    return (sum(fields[:8]) - fields[3] - fields[4]) / os.sysconf("SC_CLK_TCK")


def wait_for_quiet(quiet):
    """Waits until other jobs keep at most quiet[0] cores busy, for at most quiet[1] seconds."""
    if not quiet:
        return
    deadline = time.perf_counter() + quiet[1]
    while time.perf_counter() < deadline:
        before = cpu_seconds_busy()
        time.sleep(1.0)
        if cpu_seconds_busy() - before <= quiet[0]:
            return


def machine():
    with open("/proc/cpuinfo") as f:
        cpu = next((line.split(":", 1)[1].strip() for line in f
                    if line.startswith("model name")), "unknown")
    with open("/proc/meminfo") as f:
        mem_kb = int(next(line for line in f if line.startswith("MemTotal:")).split()[1])
    return {"cores": os.cpu_count(), "cpu": cpu, "memory_gib": round(mem_kb / 2**20, 1),
            "kernel": os.uname().release}


def list_ids(path):
    """The ids of a list, in its order."""
    with open(path, "rb") as f:
        return [int(line.split(b"\t", 1)[0]) for line in f]


def max_id(path):
    return max(list_ids(path), default=-1)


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
        shutil.rmtree(self.dir, ignore_errors=True)
        for d in (self.lists, os.path.join(self.run_dir, "data"),
                  os.path.join(self.run_dir, "visualization")):
            os.makedirs(d)
        if self.name == "wikipedia":  # linked, not copied: the data set stays outside the tree
            for name, target in (("Attori.txt", self.actors), ("FilmFiltrati.txt", self.films),
                                 ("Relazioni.txt", self.relations)):
                os.symlink(os.path.join(SHARED_WIKIPEDIA, name), target)
            return
        if self.name in PLAIN_SHAPES:
            self.write_lists(*plain_shape(self.name, seed))
            return
        if self.name in PADDED:
            sh([generator, "--actors", str(CORE[0]), "--films", str(CORE[1]),
                *([] if seed is None else ["--seed", str(seed)]),
                "--lists-dir", self.lists, "--relations", self.relations])
            self.append_padding(PADDED[self.name])
            return
        total = SHAPES.get(self.name)
        chain = total if self.name.startswith("path") else CHAIN_LENGTH
        actors, films = {**GENERATED, **CRAFTED}.get(self.name, (0, 0))
        if total:
            actors, films = total - chain, int((total - chain) * 0.3)
        if actors:
            sh([generator, "--actors", str(actors), "--films", str(films),
                *([] if seed is None else ["--seed", str(seed)]),
                *(["--ids", "colliding"] if self.name in CRAFTED else []),
                "--lists-dir", self.lists, "--relations", self.relations])
        if total:
            self.append_chain(chain, attach=actors > 0)

    def write_lists(self, actors, films, relations):
        """Actors 0..actors-1 and films 0..films-1, with the (film, actor) relations given."""
        with open(self.actors, "w") as f:
            f.writelines("%d\tActor %d\n" % (a, a) for a in range(actors))
        with open(self.films, "w") as f:
            f.writelines("%d\tFilm %d\n" % (m, m) for m in range(films))
        with open(self.relations, "w") as f:
            f.writelines("%d\t%d\n" % r for r in relations)

    def append_chain(self, chain, attach):
        """A chain of actors (film i joins actors i and i + 1), with ids after the generated
        part's, joined to its middle actor when there is one."""
        actor_ids = list_ids(self.actors) if attach else []
        first_id = max(actor_ids) + 1 if attach else 0
        first_film = max_id(self.films) + 1 if attach else 0
        links = [(first_id + i, first_id + i + 1) for i in range(chain - 1)]
        if attach:
            links.append((actor_ids[len(actor_ids) // 2], first_id))
        with open(self.actors, "a") as actors, open(self.films, "a") as films, \
                open(self.relations, "a") as relations:
            for i in range(chain):
                actors.write("%d\tChain Actor %d\n" % (first_id + i, i))
            for j, (a, b) in enumerate(links):
                films.write("%d\tChain Film %d\n" % (first_film + j, j))
                relations.write("%d\t%d\n%d\t%d\n" % (first_film + j, a, first_film + j, b))

    def append_padding(self, kind):
        """PADDING films without actors, actors without films, or actors each alone in a film
        of their own, with ids after the core's."""
        if kind is None:
            return
        first_actor, first_film = (max_id(p) + 1 for p in (self.actors, self.films))
        with open(self.actors, "a") as actors, open(self.films, "a") as films, \
                open(self.relations, "a") as relations:
            for i in range(PADDING):
                if kind in ("actors", "alone"):
                    actors.write("%d\tPadding Actor %d\n" % (first_actor + i, i))
                if kind in ("films", "alone"):
                    films.write("%d\tPadding Film %d\n" % (first_film + i, i))
                if kind == "alone":
                    relations.write("%d\t%d\n" % (first_film + i, first_actor + i))

    def sizes(self):
        def lines(path):
            with open(path, "rb") as f:
                return sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 20), b""))
        files = (self.actors, self.films, self.relations)
        return {"actors": lines(self.actors), "films": lines(self.films),
                "relations": lines(self.relations),
                "input_bytes": sum(os.path.getsize(p) for p in files)}

    def ranked(self):
        """Actors with an id >= 0: each ranking prints one progress event for each."""
        ids = set()
        with open(self.actors, "rb") as f:
            for line in f:
                try:
                    ids.add(int(line.split(b"\t", 1)[0]))
                except ValueError:
                    pass
        return sum(1 for i in ids if i >= 0)


def plain_shape(name, seed):
    """Actor and film counts and relations of a graph whose scans share nothing: a cycle of
    20,000 actors (film i joins actors i and i + 1), 10,000 separate films of 8 actors, 1M actors
    without films, 1M actors in small components (casts of 2 to 6 actors, each component a chain
    of 1 to 3 films whose next film casts the last actor of the one before, over a shuffled order
    of the actors)."""
    if name == "cycle-20k":
        n = 20_000
        return n, n, [(i, a) for i in range(n) for a in (i, (i + 1) % n)]
    if name == "films8-10k":
        return 80_000, 10_000, [(m, 8 * m + i) for m in range(10_000) for i in range(8)]
    if name == "isolated-1m":
        return 1_000_000, 0, []
    rng = random.Random(7 if seed is None else seed)
    order = list(range(1_000_000))
    rng.shuffle(order)
    relations, film, p = [], 0, 0
    while p < len(order):
        last = None
        for _ in range(rng.randint(1, 3)):
            cast = order[p:p + rng.randint(2, 6)]
            p += len(cast)
            if last is not None:
                cast = [last] + cast
            relations += [(film, a) for a in cast]
            last, film = cast[-1], film + 1
            if p >= len(order):
                break
    return len(order), film, relations


# ---------------------------------------------------------------------------------------------
# One program run, timed stage by stage from outside


class StageClock:
    """Timestamps the stages as the output arrives: loading ends at the first count line,
    listing at the banner, closeness at the first harmonic progress event (events R + 1 with R
    ranked actors: one line "ID NAME SKIPPED" or one value line per actor and ranking), harmonic
    at the table header. Events are counted in whole blocks, to keep up with the largest graphs."""

    def __init__(self, ranked):
        self.ranked, self.events, self.marks, self.partial = ranked, 0, {}, b""

    def feed(self, chunk, t):
        data = self.partial + chunk
        end = data.rfind(b"\n") + 1
        self.partial, lines = data[end:], data[:end]
        if "banner" not in self.marks:
            while lines and "banner" not in self.marks:
                line, lines = lines.split(b"\n", 1)
                if line.startswith(b"Numero film:"):
                    self.marks.setdefault("counts", t)
                elif line.startswith(BANNER):
                    self.marks["banner"] = t
        if not lines:
            return
        before = self.events
        self.events += lines.count(b"\n\t") + lines.startswith(b"\t") + lines.count(b" SKIPPED\n")
        if before < self.ranked + 1 <= self.events:
            self.marks["first_harmonic"] = t
        if TABLE_HEADER in lines:
            self.marks["table"] = t
            self.marks.setdefault("first_harmonic", t)


def data_set_names(sizes, error):
    """The data sets named by a --sizes list (sets, aliases, names), each once, in order; `error`
    is called with a message for a name that is none of them."""
    names = []
    for part in sizes.split(","):
        for name in SIZE_SETS.get(part.strip(), [ALIASES.get(part.strip(), part.strip())]):
            if name not in (*ORDER, *CRAFTED, *PLAIN_SHAPES):
                error("unknown data set %r" % part)
            if name not in names:
                names.append(name)
    return names


def run_program(executable, ds, cap_s, scratch, tag, quiet):
    """One run under /usr/bin/time -v; stopped (and its progress extrapolated) past the cap."""
    wait_for_quiet(quiet)
    time_report = os.path.join(scratch, tag + ".time")
    stderr_path = os.path.join(scratch, tag + ".stderr")
    ranked = ds.ranked()
    clock = StageClock(ranked)
    load, cpu_before = load_average(), cpu_seconds_busy()
    with open(stderr_path, "wb") as stderr:
        start = time.perf_counter()
        process = subprocess.Popen(["/usr/bin/time", "-v", "-o", time_report, executable],
                                   cwd=ds.run_dir, stdout=subprocess.PIPE, stderr=stderr,
                                   stdin=subprocess.DEVNULL, start_new_session=True)
        stopped = False
        while True:
            if not stopped and time.perf_counter() - start > cap_s:
                os.killpg(process.pid, signal.SIGKILL)
                stopped = True
            if not select.select([process.stdout], [], [], 0.5)[0]:
                continue
            chunk = os.read(process.stdout.fileno(), 1 << 20)
            if not chunk:
                break
            clock.feed(chunk, time.perf_counter() - start)
        process.wait()
        end = time.perf_counter() - start
    cpu_all = cpu_seconds_busy() - cpu_before
    run = {"wall_s": end, "finished": not stopped and process.returncode == 0,
           "load_average": load}
    try:
        with open(time_report) as f:
            report = f.read()
        run["peak_rss_kb"] = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)",
                                           report).group(1))
        cpu = sum(float(re.search(label + r" \(seconds\): ([\d.]+)", report).group(1))
                  for label in ("User time", "System time"))
        run["cpu_s"] = cpu
        run["other_cores"] = max(0.0, (cpu_all - cpu) / end)  # the rest of the machine
    except (OSError, AttributeError):
        pass
    marks = clock.marks
    points = [0.0, marks.get("counts"), marks.get("banner"), marks.get("first_harmonic"),
              marks.get("table"), end if run["finished"] else None]
    run["stages"] = {stage: (b - a if a is not None and b is not None else None)
                     for stage, a, b in zip(("loading", "listing", "closeness", "harmonic",
                                             "table"), points, points[1:])}
    if stopped and "banner" in marks and "first_harmonic" not in marks and clock.events:
        run["closeness_progress"] = clock.events / ranked
        run["closeness_estimate_s"] = (end - marks["banner"]) * ranked / clock.events
    with open(stderr_path, "rb") as f:
        stats = {}
        for line in f.read().decode("utf-8", "replace").splitlines():
            m = STATS_LINE.match(line.strip())
            if m:
                keys = ("completed", "abandoned", "decided_early", "entries_removed", "levels",
                        "dense_levels")
                stats[m.group(1)] = dict(zip(keys, (int(m.group(i)) for i in range(2, 8))))
        if stats:
            run["scan_statistics"] = stats
    return run


def measure_program(ds, args):
    runs = []
    for i in range(1 if ds.name in ONE_RUN else args.runs):
        log("%s: program run %d (cap %g min)" % (ds.name, i + 1, args.cap_min))
        run = run_program(args.program, ds, args.cap_min * 60, args.scratch,
                          "%s-%d" % (ds.name, i), args.quiet)
        log("  wall %.2f s, peak %.1f MiB%s" % (run["wall_s"], run.get("peak_rss_kb", 0) / 1024,
                                                "" if run["finished"] else ", STOPPED at the cap"))
        runs.append(run)
        if not run["finished"]:
            break  # a capped run would only be capped again
    result = {"runs": runs, "cap_min": args.cap_min,
              "peak_rss_kb": max(r.get("peak_rss_kb", 0) for r in runs)}
    finished = [r for r in runs if r["finished"]]
    if finished:
        result["wall_median_s"] = statistics.median(r["wall_s"] for r in finished)
        result["stages_median"] = {s: statistics.median(r["stages"][s] for r in finished)
                                   for s in finished[0]["stages"]}
    if finished and ds.name not in PROGRAM_ONLY:
        log("%s: SCAN_STATISTICS run" % ds.name)
        stats = run_program(args.stats_program, ds, args.cap_min * 60, args.scratch,
                            ds.name + "-stats", args.quiet)
        result["scan_statistics"] = stats.get("scan_statistics")
    return result


def measure_against_plain(ds, args):
    """The program and plain-scan alternated, at least 5 pairs: each one's runs, medians, and
    the ratios of the program's medians to plain-scan's (wall and CPU), and of each pair."""
    runs = {"program": [], "plain-scan": []}
    for i in range(max(args.runs, 5)):
        for tool, executable in (("program", args.program), ("plain-scan", args.plain)):
            run = run_program(executable, ds, args.cap_min * 60, args.scratch,
                              "%s-%s-%d" % (ds.name, tool, i), args.quiet)
            runs[tool].append(strip_run(run))
    result = {"sizes": ds.sizes(), "date": args.date, "commit": args.commit, "runs": runs}
    for key in ("wall_s", "cpu_s"):
        medians = [statistics.median(r[key] for r in runs[tool] if key in r) for tool in runs]
        result[key + "_median"] = dict(zip(runs, medians))
        result[key + "_ratio"] = medians[0] / medians[1]
        result[key + "_pair_ratios"] = [a[key] / b[key] for a, b in
                                        zip(runs["program"], runs["plain-scan"])
                                        if key in a and key in b]
    log("%s: program / plain-scan, medians of %d pairs: wall %.2f, CPU %.2f" % (
        ds.name, len(runs["program"]), result["wall_s_ratio"], result["cpu_s_ratio"]))
    return result


def measure_crafted_load(name, args):
    """Loading alone: from the start of the process to its first output line (the film count,
    printed once the graph is built); each run is stopped there."""
    ds = DataSet(name, args.results)
    ds.prepare(args.generator, args.seed)
    times = []
    for _ in range(args.runs):
        wait_for_quiet(args.quiet)
        start = time.perf_counter()
        process = subprocess.Popen([args.program], cwd=ds.run_dir, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        process.stdout.readline()
        times.append(time.perf_counter() - start)
        process.kill()
        process.wait()
    log("%s: loaded in %s s" % (name, ", ".join("%.2f" % t for t in times)))
    return {"sizes": ds.sizes(), "load_s": times, "load_median_s": statistics.median(times),
            "date": args.date, "commit": args.commit}


def run_peer(ds, tool, args, efficiency, checked):
    out = os.path.join(args.scratch, "%s-%s.json" % (ds.name, tool))
    if os.path.exists(out):
        os.remove(out)
    command = ["/usr/bin/python3", os.path.join(BENCH, "peers.py"), "--tool", tool,
               "--actors", ds.actors, "--films", ds.films, "--relations", ds.relations,
               "--cap-min", str(args.peer_cap_min), "--parallel-efficiency", "%.3f" % efficiency,
               "--samples", str(args.samples), "--out", out]
    if checked:
        command += ["--ours-c", ds.top_c, "--ours-h", ds.top_h]
    budget = args.sample_budget_s * (2.5 if ds.name == "gen-1m" else 1)
    command += (["--mode", "full"] if ds.name == "wikipedia"  # the check on real data
                else ["--mode", "sample" if ds.name == "gen-1m" else "auto",
                      "--sample-budget-s", str(budget)])
    log("%s: %s (cap %g min)" % (ds.name, tool, args.peer_cap_min))
    wait_for_quiet(args.quiet)
    cpu_before = cpu_seconds_busy()
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    started = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               text=True, start_new_session=True)
    timed_out = False
    try:
        _, stderr = process.communicate(timeout=args.peer_cap_min * 60)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        _, stderr = process.communicate()
        timed_out = True
    wall = time.perf_counter() - started
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    own = after.ru_utime - children.ru_utime + after.ru_stime - children.ru_stime
    result = {}
    if os.path.exists(out):
        with open(out) as f:
            result = json.load(f)
    result["other_cores"] = max(0.0, (cpu_seconds_busy() - cpu_before - own) / wall)
    if timed_out:
        result.update(timed_out=True, status="not finished within %g min (stopped while %s)" % (
            args.peer_cap_min, result.get("status", "starting")))
    elif process.returncode != 0:
        result.update(status="failed (exit %d)" % process.returncode, stderr=stderr[-1500:])
    log("  %s" % result.get("status"))
    return result


def extrapolate_unbuilt(peer, entries):
    """A library that could not build the graph: its time per source on the largest graph it
    did build, scaled by the adjacency size V + 2E (what one breadth-first scan reads)."""
    done = [e["peers"][peer["tool"]] for e in entries
            if e.get("peers", {}).get(peer["tool"], {}).get("per_source_s")]
    done = [p for p in done if p.get("edges")]
    if not done or not peer.get("edges"):
        return
    ref = max(done, key=lambda p: p["edges"])
    scale = (peer["vertices"] + 2 * peer["edges"]) / (ref["vertices"] + 2 * ref["edges"])
    peer["extrapolated_from"] = "%d-vertex, %d-edge graph" % (ref["vertices"], ref["edges"])
    peer["estimate_compute_s"] = (ref["per_source_s"] * scale * peer["vertices"] /
                                  ref.get("parallel_divisor", 1.0))


def run_micro(args):
    out = os.path.join(args.scratch, "micro-bench.json")
    log("micro-benchmarks")
    try:
        subprocess.run([args.micro, "--benchmark_out=" + out, "--benchmark_out_format=json"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=900)
    except (subprocess.CalledProcessError, subprocess.TimeoutExpired, FileNotFoundError) as e:
        log("  micro-benchmarks failed: %s" % e)
        return None
    with open(out) as f:
        data = json.load(f)
    keys = ("real_time", "time_unit", "bytes_per_second", "items_per_second",
            "removed_per_s_per_thread", "input_MB")
    return {"load_avg": data["context"].get("load_avg"), "date": args.date,
            "rows": {b["name"]: {k: b[k] for k in keys if k in b} for b in data["benchmarks"]}}


def perf_lines(data, sort, limit):
    report = subprocess.run(["perf", "report", "-i", data, "--no-children", "--stdio", "-g",
                             "none", "--sort", sort, "--percent-limit", "0.5"], check=True,
                            text=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    lines = [line[:150].rstrip() for line in report.splitlines()
             if line.strip() and not line.startswith("#")][:limit]
    out = []
    for line in lines:  # "file.cpp:N" of the program's own sources: show the line's text
        m = re.search(r"(\w+\.(?:cpp|h)):(\d+)\s*$", line)
        path = m and os.path.join(REPO, "src", m.group(1))
        if path and os.path.exists(path):
            with open(path) as f:
                source = f.read().splitlines()
            if 0 < int(m.group(2)) <= len(source):
                line = "%-32s %s" % (line.strip(), source[int(m.group(2)) - 1].strip()[:100])
        out.append(line)
    return out


def profile(args, title, command, cwd):
    """perf of one command: by symbol, then by source line (the scan loop is inlined)."""
    sections = []
    try:
        for how, record, sort in (("self time by symbol", ["-g"], "dso,symbol"),
                                  ("self time by source line", ["-F", "999"], "srcline")):
            data = os.path.join(args.scratch, "perf-%s.data" % sort.replace(",", "-"))
            subprocess.run(["perf", "record", *record, "-o", data, "--", *command], cwd=cwd,
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=900)
            sections.append({"how": how, "lines": perf_lines(data, sort, args.profile_lines)})
    except (subprocess.CalledProcessError, subprocess.TimeoutExpired, FileNotFoundError) as e:
        sections.append({"how": "perf failed", "lines": [str(e)]})
    return {"title": title, "sections": sections}


def profiles_for_missed(args, figures):
    """A whole run on the first data set of this run with a target missed; the loading
    micro-benchmark when loading is too slow."""
    missed = [t for t in render.targets(figures) if t["status"] == "not met"]
    names = [n for n in ORDER if n in args.names and n in {t["data_set"] for t in missed}]
    out = []
    if names:
        log("profile: program on %s" % names[0])
        out.append(profile(args, "a whole run on " + names[0], [args.perf_program],
                           DataSet(names[0], args.results).run_dir))
    if any(t["target"].startswith("Loading") for t in missed):
        log("profile: loading micro-benchmark")
        out.append(profile(args, "the loading micro-benchmark (BM_Load, 100k actors)",
                           [args.perf_micro, "--benchmark_filter=BM_Load",
                            "--benchmark_min_time=2"], REPO))
    return out


def strip_run(run):
    """What a run keeps in the data file."""
    return {k: v for k, v in run.items() if k != "scan_statistics"}


def parse_args():
    p = argparse.ArgumentParser(
        description="Benchmark the program against igraph and graph-tool: writes the figures "
        "to bench/figures.json, then BENCHMARKS.md and the plot through bench/render.py.")
    p.add_argument("--sizes", default="all",
                   help="small (Wikipedia + 30k), all (default: Wikipedia, 30k, 100k, 1m, 3m, "
                   "path, chain, crafted), none (micro-benchmarks only), or a comma list of "
                   "wikipedia, 30k, 100k, 1m, 3m, 10m (10M actors; only when named), path, "
                   "chain, shapes, crafted (loading only, on ids crafted to collide), shapes4 "
                   "(cycle-20k, films8-10k, isolated-1m, small-1m, each side by side with "
                   "plain-scan, only when named)")
    p.add_argument("--runs", type=int, default=3, help="program runs per data set (1M, 3M, "
                   "10M: 1)")
    p.add_argument("--cap-min", type=float, default=20.0, help="cap of one program run")
    p.add_argument("--peer-cap-min", type=float, default=10.0, help="cap of one library run")
    p.add_argument("--samples", type=int, default=1000, help="most sampled sources of an "
                   "estimated library run")
    p.add_argument("--sample-budget-s", type=float, default=120.0, help="time on sampled "
                   "sources of an estimated library run (1M: 2.5 times this)")
    p.add_argument("--seed", type=int, default=None, help="seed of the generated graphs")
    p.add_argument("--quiet-cores", type=float, default=None, help="before each timed run, "
                   "wait until other jobs keep at most this many cores busy")
    p.add_argument("--quiet-wait", type=float, default=300.0, help="longest such wait, seconds")
    p.add_argument("--no-peers", action="store_true")
    p.add_argument("--no-micro", action="store_true")
    p.add_argument("--no-profile", action="store_true")
    p.add_argument("--profile-lines", type=int, default=25, help="lines kept of each perf report")
    p.add_argument("--build-dir", default=os.path.join(REPO, "build-bench"))
    p.add_argument("--stats-build-dir", default=os.path.join(REPO, "build-bench-stats"))
    p.add_argument("--perf-build-dir", default=os.path.join(REPO, "build-bench-perf"))
    p.add_argument("--results", default=os.path.join(BENCH, "results"))
    p.add_argument("--figures", default=FIGURES, help="the data file, read and rewritten")
    p.add_argument("--output", default=os.path.join(REPO, "BENCHMARKS.md"))
    p.add_argument("--command", default="make bench", help="shown in BENCHMARKS.md")
    args = p.parse_args()
    args.program = os.path.join(args.build_dir, "actor-centrality")
    args.generator = os.path.join(args.build_dir, "tools", "generate-sample")
    args.micro = os.path.join(args.build_dir, "bench", "micro-bench")
    args.plain = os.path.join(args.build_dir, "bench", "plain-scan")
    args.stats_program = os.path.join(args.stats_build_dir, "actor-centrality")
    args.perf_program = os.path.join(args.perf_build_dir, "actor-centrality")
    args.perf_micro = os.path.join(args.perf_build_dir, "bench", "micro-bench")
    args.scratch = os.path.join(args.results, "scratch")
    args.quiet = None if args.quiet_cores is None else (args.quiet_cores, args.quiet_wait)
    args.names = data_set_names(args.sizes, p.error)
    return args


def main():
    args = parse_args()
    os.makedirs(args.scratch, exist_ok=True)
    started = time.perf_counter()
    commit = sources_commit()
    args.date, args.commit = now(), commit
    old = {}
    if os.path.exists(args.figures):
        with open(args.figures) as f:
            old = json.load(f)
    run = {"date": args.date, "commit": commit, "command": args.command, "machine": machine(),
           "load_before": load_average(), "peer_cap_min": args.peer_cap_min}
    entries = {name: e for name, e in old.get("data_sets", {}).items() if name not in args.names}
    if not args.no_peers:
        check = subprocess.run(["/usr/bin/python3", os.path.join(BENCH, "peers.py"),
                                "--self-check", os.path.join(args.scratch, "self-check")],
                               text=True, capture_output=True)
        sys.stdout.write(check.stdout)
        if check.returncode != 0:
            sys.exit("the peers' conversion check failed:\n" + check.stderr)
        run["igraph_version"], run["graph_tool_version"], run["graph_tool_threads"] = sh(
            ["/usr/bin/python3", "-c", "import igraph, graph_tool as g; print(igraph.__version__,"
             " g.__version__.split()[0], g.openmp_get_num_threads())"]).split()
    for key in ("igraph_version", "graph_tool_version", "graph_tool_threads"):
        run.setdefault(key, old.get("run", {}).get(key))
    efficiency = next((e["peers"]["graph-tool"]["parallel_efficiency"] for e in entries.values()
                       if e.get("peers", {}).get("graph-tool", {}).get("parallel_efficiency")),
                      0.7)  # graph-tool's, until measured on a graph it finishes
    crafted = dict(old.get("crafted_load", {}))
    plain_shapes = dict(old.get("plain_shapes", {}))
    for name in args.names:
        step_start = time.perf_counter()
        if name in CRAFTED:
            crafted[name] = measure_crafted_load(name, args)
            continue
        if name in PLAIN_SHAPES:
            log("%s: preparing" % name)
            ds = DataSet(name, args.results)
            ds.prepare(args.generator, args.seed)
            plain_shapes[name] = measure_against_plain(ds, args)
            continue
        if name == "wikipedia" and not os.path.exists(os.path.join(SHARED_WIKIPEDIA,
                                                                   "Relazioni.txt")):
            log("wikipedia: skipped, %s is absent" % os.path.normpath(SHARED_WIKIPEDIA))
            continue
        log("%s: preparing" % name)
        ds = DataSet(name, args.results)
        ds.prepare(args.generator, args.seed)
        entry = {"sizes": ds.sizes(), "date": args.date, "commit": commit,
                 "command": args.command, "program": measure_program(ds, args)}
        earlier = old.get("data_sets", {}).get(name, {})
        if args.no_peers and earlier.get("peers"):  # kept, with the date of their own run
            entry["peers"] = {tool: {"date": earlier["date"], "commit": earlier["commit"], **p}
                              for tool, p in earlier["peers"].items()}
        if not args.no_peers and name not in PROGRAM_ONLY:
            entry["peers"] = {}
            for tool in ("igraph", "graph-tool"):
                peer = run_peer(ds, tool, args, efficiency, entry["program"]["runs"][0]["finished"])
                if peer.get("status") == "out of memory":
                    extrapolate_unbuilt(peer, list(entries.values()))
                entry["peers"][tool] = peer
                efficiency = peer.get("parallel_efficiency", efficiency)
        entry["program"]["runs"] = [strip_run(r) for r in entry["program"]["runs"]]
        entry["duration_s"] = time.perf_counter() - step_start
        entries[name] = entry
        with open(os.path.join(args.results, name + ".json"), "w") as f:
            json.dump(entry, f, indent=1)
    run["efficiency"] = efficiency
    figures = {"run": run, "data_sets": {n: entries[n] for n in ORDER if n in entries},
               "crafted_load": crafted, "plain_shapes": plain_shapes, "mpi": old.get("mpi"),
               "micro": old.get("micro"), "profiles": old.get("profiles", []),
               "versus": old.get("versus"), "library": old.get("library"),
               "memory": old.get("memory")}
    if not args.no_micro:
        figures["micro"] = run_micro(args) or figures["micro"]
    if not args.no_profile:
        figures["profiles"] = profiles_for_missed(args, figures)
    run["load_after"] = load_average()
    run["duration_s"] = time.perf_counter() - started
    with open(args.figures, "w") as f:
        json.dump(figures, f, indent=1)
        f.write("\n")
    render.main(["--figures", args.figures, "--output", args.output])
    for t in render.targets(figures):
        log("%s: %s: %s" % (t["status"], t["target"], t["measured"]))


if __name__ == "__main__":
    main()
