#!/usr/bin/python3
"""Writes BENCHMARKS.md and bench/time-vs-size.png from the benchmark's data file.

The data file is bench/figures.json, written by bench/bench.py (one `make bench` run, with the
figures of data sets that run did not measure carried over from the run that did, each labelled
with its own date and commit) and by bench/mpi_bench.py (its "mpi" part). The table of what was
tried and dropped is bench/tried.tsv, kept by hand. Nothing here measures: the report is a
function of those two files, so `bench/render.py --check` tells whether BENCHMARKS.md is theirs.
"""

import argparse
import json
import os
import subprocess
import sys

BENCH = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(BENCH)
PLOT = "time-vs-size.png"
TOOLS = ("igraph", "graph-tool")
# Whole-run time limits of the program, in seconds. chain-200k has none: its output needs about
# 190,000 complete scans of its main component, and it is measured for the gains of the dense steps.
TIME_LIMITS = {"wikipedia": 0.25, "gen-100k": 1.0, "gen-1m": 30.0, "gen-3m": 120.0,
               "path-20k": 2.0}
RSS_LIMITS_GIB = {"gen-1m": 0.9, "gen-3m": 1.5, "gen-10m": 4.0}
SPEEDUPS = {"graph-tool": 20, "igraph": 40}  # on Wikipedia, whole job against whole run
# Whole-run wall time as a share of the earlier version's, side by side (bench/versus.py): gains
# on the graphs whose dense steps dominate, and elsewhere no slower, within the 2 % that
# alternated pairs spread.
SHARE_LIMITS = {"gen-1m": 0.75, "gen-3m": 0.75, "chain-200k": 0.9, "wikipedia": 0.9}
SHARE_LIMIT = 1.02
# What 2M entries that no scan needs may add to the peak RSS of the 20,000-actor core beside them.
PADDING_LIMIT_MB = 50
CORE = "core-20k"
# Whole-run wall time against plain-scan's (one complete scan per actor) on the graphs whose scans
# share nothing; actors without films only print their lines.
PLAIN_LIMITS = {"cycle-20k": 1.0, "films8-10k": 1.0, "isolated-1m": 1.5, "small-1m": 1.0}


def fmt_s(s):
    if s is None:
        return "–"
    for limit, unit, digits in ((86400, "d", 0), (3600, "h", 1), (100, "s", 0), (10, "s", 1)):
        if s >= limit:
            return "%.*f %s" % (digits, s / (limit if unit in "dh" else 1), unit)
    return "%.2f s" % s


def fmt_x(ratio):
    return ("%.0f×" if ratio >= 10 else "%.1f×") % ratio


def fmt_n(n):
    return "{:,}".format(n)


def ours_total(entry):
    """(seconds, label) of the program's whole run; the label says how it was obtained."""
    prog = entry["program"]
    if "wall_median_s" in prog:
        return prog["wall_median_s"], ""
    run = prog["runs"][0]
    if "closeness_estimate_s" in run:
        st = run["stages"]
        return (st["loading"] or 0) + (st["listing"] or 0) + run["closeness_estimate_s"], "est."
    return None, "not finished within %g min" % prog["cap_min"]


def peer_total(peer):
    """(seconds, compute seconds, label) of a library's whole job: graph built, both measures."""
    if peer.get("status") == "finished":
        return peer["construct_s"] + peer["compute_s"], peer["compute_s"], ""
    if "estimate_compute_s" in peer:
        build = peer.get("construct_s", peer.get("project_s")) or 0
        return build + peer["estimate_compute_s"], peer["estimate_compute_s"], "est."
    return None, None, peer.get("status", "not run")


def peer_status(peer, cap_min):
    if peer.get("status") == "finished":
        return "finished"
    if peer.get("extrapolated_from"):
        return "%s; estimated from its time per source on the %s" % (
            peer.get("error", peer["status"]), peer["extrapolated_from"])
    if "estimate_compute_s" in peer:
        return "estimated from %d sampled sources (all actors: over the %g-min cap)" % (
            peer["samples"], cap_min)
    return peer.get("status", "?")


def targets(fig):
    """[{target, measured, status, data_set}] of the figures."""
    sets, rows = fig["data_sets"], []

    def add(target, measured, met, data_set=None):
        rows.append({"target": target, "measured": measured, "data_set": data_set,
                     "status": "–" if met is None else "met" if met else "not met"})

    def earlier(name):
        e = sets[name]
        return "" if current(fig, e) else " (program of %s: %s)" % (e["commit"], e["date"])

    load = (fig.get("micro") or {}).get("rows", {}).get("BM_Load/100000")
    rate = load and load["bytes_per_second"] / 1e6
    add("Loading ≥ 200 MB/s of input on one core (micro-benchmark, 100k actors, in memory)",
        "%.0f MB/s" % rate if load else "not measured", rate >= 200 if load else None)
    crafted = fig.get("crafted_load", {}).get("crafted-1m")
    add("crafted-1m (ids crafted to collide in a hash) loaded in < 1 s, from outside",
        "%.2f s (%s)" % (crafted["load_median_s"], crafted["date"]) if crafted else
        "not measured", crafted["load_median_s"] < 1 if crafted else None, "crafted-1m")
    loading = sets.get("gen-1m", {}).get("program", {}).get("runs", [{}])[0].get("stages", {})
    t = loading.get("loading")
    add("gen-1m (1M actors, 5M relations) loaded and graph built in < 5 s, from outside",
        fmt_s(t) + earlier("gen-1m") if t else "not measured", t < 5 if t else None, "gen-1m")
    for name, limit in TIME_LIMITS.items():
        total = ours_total(sets[name])[0] if name in sets else None
        add("%s: whole run ≤ %s" % (name, fmt_s(limit)), fmt_s(total) + earlier(name) if total
            else "not measured", total <= limit if total else None, name)
    for name, limit in RSS_LIMITS_GIB.items():
        peak = sets[name]["program"]["peak_rss_kb"] / 2**20 if name in sets else None
        add("%s: peak RSS ≤ %g GiB" % (name, limit), "%.2f GiB" % peak + earlier(name) if peak
            else "not measured", peak <= limit if peak else None, name)
    wiki = sets.get("wikipedia")
    for tool, factor in SPEEDUPS.items():
        label = "Wikipedia: whole job ≥ %d× faster than %s" % (factor, tool)
        ours = ours_total(wiki)[0] if wiki else None
        theirs = peer_total(wiki["peers"][tool])[0] if wiki and tool in wiki.get("peers", {}) \
            else None
        if ours and theirs:
            add(label, "%s (%s against %s)" % (fmt_x(theirs / ours), fmt_s(theirs), fmt_s(ours)),
                theirs / ours >= factor, "wikipedia")
        else:
            add(label, "not measured", None, "wikipedia")
    for name, limit in PLAIN_LIMITS.items():
        e = (fig.get("plain_shapes") or {}).get(name)
        add("%s: whole run ≤ %.1f × plain-scan's, side by side" % (name, limit),
            "%.2f (%s)" % (e["wall_s_ratio"], e["date"]) if e else "not measured",
            e["wall_s_ratio"] <= limit if e else None, name)
    return rows + versus_targets(fig) + padding_targets(fig) + library_targets(fig)


def padding_targets(fig):
    """The peak RSS that padding adds to the core, from bench/versus.py's runs of this program
    (or bench/memory.py's, without them)."""
    for source in ("versus", "memory"):
        part = fig.get(source) or {}
        sets = part.get("data_sets", {})
        if CORE in sets:
            break
    else:
        return []
    def peak_mb(e):
        return (e["after"] if source == "versus" else e)["peak_rss_kb"] * 1024 / 1e6
    core = peak_mb(sets[CORE])
    rows = []
    for name, e in sets.items():
        if not name.startswith(CORE + "+"):
            continue
        added = peak_mb(e) - core
        rows.append({"target": "%s: at most %d MB of peak RSS more than %s" % (
            name, PADDING_LIMIT_MB, CORE), "data_set": name,
            "measured": "%+.0f MB (%.0f against %.0f; %s)" % (added, peak_mb(e), core,
                                                              part["date"]),
            "status": "met" if added <= PADDING_LIMIT_MB else "not met"})
    return rows


def versus_targets(fig):
    """The targets stated as shares of an earlier version's time, from bench/versus.py."""
    versus = fig.get("versus")
    if not versus:
        return []
    rows = []
    for name, e in versus["data_sets"].items():
        share = e["after"]["wall_median_s"] / e["before"]["wall_median_s"]
        limit = SHARE_LIMITS.get(name, SHARE_LIMIT)
        rows.append({"target": "%s: whole run ≤ %.2f of the time of %s, side by side" % (
            name, limit, versus["before"]), "data_set": name,
            "measured": "%.3f (%s)" % (share, versus["date"]),
            "status": "met" if share <= limit else "not met"})
    return rows


def versus_section(fig, w):
    versus = fig.get("versus")
    if not versus:
        return
    w("## Side by side with %s" % versus["before"])
    w("")
    w("`%s` (%s, program sources of commit %s): the program as of commit %s and this one, built "
      "the same way, alternated on each data set (the pairs in the table), each run timed from "
      "outside; *share*: this program's median time over the earlier one's, so below 1 is a "
      "gain. *Repeatable*: each program's runs wrote the same result files byte for byte (before / "
      "now); *same results*: the two programs' did. *Load*: the 1-minute load average at the "
      "start of the runs." % (
          versus["command"], versus["date"], versus["after"], versus["before"]))
    w("")
    w("| data set | pairs | wall before | wall now | share (wall) | CPU before | CPU now | "
      "share (CPU) | peak RSS before | peak RSS now | repeatable | same results | load |")
    w("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---|---|")
    for name, e in versus["data_sets"].items():
        b, a = e["before"], e["after"]
        loads = [r["load_average"][0] for r in b["runs"] + a["runs"]]
        repeatable = e.get("repeatable", {})
        if e.get("commit", versus["after"]) != versus["after"]:
            name += " (program of %s, %s)" % (e["commit"], e["date"])
        w("| %s | %d | %s | %s | %.2f | %s | %s | %.2f | %.0f MiB | %.0f MiB | %s | %s | "
          "%.1f–%.1f |" % (
            name, e["pairs"], fmt_s(b["wall_median_s"]), fmt_s(a["wall_median_s"]),
            a["wall_median_s"] / b["wall_median_s"], fmt_s(b["cpu_median_s"]),
            fmt_s(a["cpu_median_s"]), a["cpu_median_s"] / b["cpu_median_s"],
            b["peak_rss_kb"] / 1024, a["peak_rss_kb"] / 1024,
            " / ".join("yes" if repeatable.get(k, True) else "no" for k in ("before", "after")),
            "yes" if e["same_results"] else "no", min(loads), max(loads)))
    w("")


def library_targets(fig):
    """The library call's targets: a share of the program's time, from bench/library.py."""
    library = fig.get("library")
    if not library:
        return []
    rows = []
    for name, e in library["data_sets"].items():
        share = e["library"]["wall_median_s"] / e["program"]["wall_median_s"]
        limit = 0.5 if name in ("wikipedia", "gen-100k") else 1.0
        rows.append({"target": "%s: the library call at most %.1f of the program's time" % (
            name, limit), "data_set": name, "measured": "%.2f (%s)" % (share, library["date"]),
            "status": "met" if share <= limit and e["same_top_100"] else "not met"})
    return rows


def library_section(fig, w):
    library = fig.get("library")
    if not library:
        return
    w("## The library call beside the program")
    w("")
    w("`%s` (%s, commit %s): `bench/rank-call`, one call of the engine's interface for both "
      "measures (loading included, as a caller sees it), alternated with the fixed-path program "
      "on each data set, both timed from outside; *share*: the call's median time over the "
      "program's. The call prints nothing per actor, so it may abandon scans by the bounds within "
      "the component (docs/pruning.md) and scans the actors with the most co-actors first. *Same "
      "top 100*: its best 100 of each measure are the program's result files' actors, in order." %
      (library["command"], library["date"], library["commit"]))
    w("")
    w("| data set | pairs | program | library | share (wall) | CPU program | CPU library | "
      "share (CPU) | peak RSS program | peak RSS library | same top 100 | load |")
    w("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---|")
    for name, e in library["data_sets"].items():
        p, l = e["program"], e["library"]
        loads = [r["load_average"][0] for r in p["runs"] + l["runs"]]
        w("| %s | %d | %s | %s | %.2f | %s | %s | %.2f | %.0f MiB | %.0f MiB | %s | %.1f–%.1f |" % (
            name, e["pairs"], fmt_s(p["wall_median_s"]), fmt_s(l["wall_median_s"]),
            l["wall_median_s"] / p["wall_median_s"], fmt_s(p["cpu_median_s"]),
            fmt_s(l["cpu_median_s"]), l["cpu_median_s"] / p["cpu_median_s"],
            p["peak_rss_kb"] / 1024, l["peak_rss_kb"] / 1024,
            "yes" if e["same_top_100"] else "no", min(loads), max(loads)))
    w("")
    for name, e in library["data_sets"].items():
        for k, runs in e.get("other_k", {}).items():
            w("- %s, the library call at k = %s: %s wall, %s CPU, %.0f MiB." % (
                name, k, fmt_s(runs["wall_median_s"]), fmt_s(runs["cpu_median_s"]),
                runs["peak_rss_kb"] / 1024))
    w("")


def plain_section(fig, w):
    shapes = fig.get("plain_shapes")
    if not shapes:
        return
    w("## Against a plain scan per actor")
    w("")
    w("On graphs whose scans share nothing, the program against `plain-scan` (bench/plain_scan.cpp: "
      "one complete breadth-first search per actor on 12 workers, the same output, no pruning), "
      "alternated in one run (`make bench BENCH_SIZES=shapes4`). *Ratio*: the program's median "
      "time over plain-scan's, so above 1 the program is slower; *pairs*: the ratio of each pair, "
      "wall. *Load*: the 1-minute load average at the start of the runs.")
    w("")
    w("| data set | actors | films | pairs | program wall | plain-scan wall | ratio (wall) | "
      "ratio (CPU) | pairs' ratios | load | measured |")
    w("|---|---:|---:|---:|---:|---:|---:|---:|---|---|---|")
    for name, e in shapes.items():
        loads = [r["load_average"][0] for runs in e["runs"].values() for r in runs]
        w("| %s | %s | %s | %d | %s | %s | %.2f | %.2f | %s | %.1f–%.1f | %s |" % (
            name, fmt_n(e["sizes"]["actors"]), fmt_n(e["sizes"]["films"]),
            len(e["runs"]["program"]), fmt_s(e["wall_s_median"]["program"]),
            fmt_s(e["wall_s_median"]["plain-scan"]), e["wall_s_ratio"], e["cpu_s_ratio"],
            " ".join("%.2f" % r for r in e["wall_s_pair_ratios"]), min(loads), max(loads),
            "%s, program of %s" % (e["date"], e["commit"])))
    w("")


def current(fig, entry):
    """Whether an entry measured the program of the latest run (same sources)."""
    return entry.get("commit") == fig["run"]["commit"]


def measured_in(fig, entry):
    if current(fig, entry):
        return entry.get("date", "?")
    return "program of %s: %s" % (entry.get("commit", "?"), entry.get("date", "?"))


def summary(fig, w):
    run, sets = fig["run"], fig["data_sets"]
    m = run["machine"]
    w("This program ranks every actor of a film database by closeness and harmonic centrality "
      "(top 100 of each, 12 worker threads). `make bench` measures its whole run (median wall "
      "time of 3 runs, stage times, peak RSS) on the Wikipedia lists and on generated graphs, "
      "and computes the same two measures for every actor with the graph libraries a user "
      "would pick instead: igraph %s (one thread) and graph-tool %s (OpenMP, %s threads), "
      "both from Debian's packages, checking their top 100 against the program's." % (
          run.get("igraph_version", "?"), run.get("graph_tool_version", "?"),
          run.get("graph_tool_threads", "?")))
    w("")
    headline = []
    for name in ("wikipedia", "gen-30k"):
        e = sets.get(name)
        if not e or not current(fig, e):
            continue
        ours = ours_total(e)[0]
        for tool in TOOLS:
            peer = e.get("peers", {}).get(tool, {})
            theirs, _, label = peer_total(peer)
            if ours and theirs and not peer.get("date"):
                headline.append("on %s, %s faster than %s (%s against %s%s)" % (
                    name, fmt_x(theirs / ours), tool, fmt_s(ours), fmt_s(theirs),
                    ", estimated" if label else ""))
    if headline:
        w("**Headline, the program and the libraries measured in the same run:** " +
          "; ".join(headline) + ".")
        w("")
    big = [(n, sets[n]) for n in ("gen-1m", "gen-3m", "gen-10m") if n in sets]
    if big:
        w("**Large graphs** (the program alone: the libraries cannot build them or would take "
          "days): " + "; ".join("%s %s, peak RSS %.2f GiB (%s)" % (
              n, fmt_s(ours_total(e)[0]), e["program"]["peak_rss_kb"] / 2**20,
              measured_in(fig, e)) for n, e in big) + ".")
        w("")
    now = [e for e in sets.values() if current(fig, e)]
    loads = [r["load_average"][0] for e in now for r in e["program"]["runs"]
             if r.get("load_average")]
    others = [r["other_cores"] for e in now for r in e["program"]["runs"] if "other_cores" in r]
    commands = sorted({"`%s` (%s)" % (e.get("command", run["command"]), e["date"]) for e in now})
    w("**Measured** by %s, program sources of commit %s, on %d cores (%s), %.0f GiB, Linux %s. "
      "The machine is shared with other jobs: during the program's runs the 1-minute load "
      "average was %s and the rest of the machine kept %s cores busy (*others* columns). Judge "
      "by the ratios of runs side by side, not by absolute times across runs. Figures of "
      "another program are labelled with its commit and date." % (
          " and ".join(commands), run["commit"], m["cores"], m["cpu"], m["memory_gib"],
          m["kernel"], "%.0f to %.0f" % (min(loads), max(loads)) if loads else "?",
          "%.1f to %.1f" % (min(others), max(others)) if others else "?"))
    w("")
    steps = ["%s %s" % (n, fmt_s(e["duration_s"])) for n, e in sets.items()
             if current(fig, e) and "duration_s" in e]
    if steps:
        total = ("; the last run, `%s`, took %s in all" % (run["command"], fmt_s(
            run["duration_s"]))) if run.get("duration_s") else ""
        w("**Duration**, each data set (with the libraries where they ran): %s%s." % (
            ", ".join(steps), total))
        w("")


def program_tables(fig, w):
    sets = fig["data_sets"]
    w("## Data sets")
    w("")
    w("| data set | actors | films | relations | input | actor-graph edges | measured |")
    w("|---|---:|---:|---:|---:|---:|---|")
    for name, e in sets.items():
        s = e["sizes"]
        edges = next((p["edges"] for p in e.get("peers", {}).values() if p.get("edges")), None)
        w("| %s | %s | %s | %s | %.1f MB | %s | %s |" % (
            name, fmt_n(s["actors"]), fmt_n(s["films"]), fmt_n(s["relations"]),
            s["input_bytes"] / 1e6, fmt_n(edges) if edges else "–", measured_in(fig, e)))
    w("")
    w("Generated graphs: `generate-sample --actors N --films 0.3N` (5 relations per actor, casts "
      "of about 17 with a heavy tail, as in IMDb where actors far outnumber films); the Wikipedia "
      "lists have the opposite proportion (1.27 films per actor). path-20k is a path of 20,000 "
      "actors; chain-200k a generated graph of 190,000 actors with a chain of 10,000 attached. "
      "gen-10m (10M actors, 3M films, 50M relations) runs only when named (`BENCH_SIZES=10m`).")
    w("")
    w("## This program")
    w("")
    w("Median of the runs; stages timed from outside as the output lines reach the pipe. One "
      "pass of scans serves both rankings: *closeness* is that pass, *harmonic* the printing of "
      "the harmonic lines it held. Peak RSS from GNU time, also per actor and per relation.")
    w("")
    w("| data set | runs | loading + graph | listing | closeness | harmonic | table | total | "
      "peak RSS | per actor | per relation | others (cores) |")
    w("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for name, e in sets.items():
        prog, s = e["program"], e["sizes"]
        st = prog.get("stages_median") or prog["runs"][0]["stages"]
        total, label = ours_total(e)
        peak = prog["peak_rss_kb"] * 1024
        others = "/".join("%.1f" % r["other_cores"] for r in prog["runs"] if "other_cores" in r)
        w("| %s | %d | %s | %s | %s | %s | %s | %s | %.0f MiB | %.0f B | %.0f B | %s |" % (
            name, len(prog["runs"]), *(fmt_s(st[k]) for k in ("loading", "listing", "closeness",
                                                              "harmonic", "table")),
            (fmt_s(total) + (" " + label if label else "")) if total else label,
            peak / 2**20, peak / s["actors"], peak / s["relations"], others or "–"))
    w("")
    w("### Scans (SCAN_STATISTICS build)")
    w("")
    w("Completed scans are full searches; abandoned ones stopped when their bound failed "
      "against the 100th score (*decided early*: before the test at a single entry would have "
      "shown it). Steps are those of the shared multi-source searches, summed over the workers "
      "(dense: a pass over every actor).")
    w("")
    w("| data set | ranking | completed | abandoned | decided early | entries removed per scan "
      "| steps (dense) |")
    w("|---|---|---:|---:|---:|---:|---:|")
    for name, e in sets.items():
        for ranking, s in (e["program"].get("scan_statistics") or {}).items():
            scans = s["completed"] + s["abandoned"]
            w("| %s | %s | %s | %s | %s | %s | %s (%s) |" % (
                name, ranking, fmt_n(s["completed"]), fmt_n(s["abandoned"]),
                fmt_n(s["decided_early"]), fmt_n(round(s["entries_removed"] / scans)),
                fmt_n(s["levels"]), fmt_n(s["dense_levels"])))
    w("")


def peers_table(fig, w):
    run, sets = fig["run"], fig["data_sets"]
    w("## Against igraph and graph-tool")
    w("")
    w("*Build*: reading the lists, projecting the actor graph with numpy and building the "
      "library's graph; *compute*: both measures for every actor. Ratios are the library's time "
      "over the program's, on the same data set in the same run. Estimated figures time the "
      "library's own calls on a seeded random sample of sources and scale to every actor "
      "(graph-tool's divided by its threads × its parallel efficiency, %.2f, measured where it "
      "finished); a library that cannot build the graph in memory is estimated from its time "
      "per source on the largest graph it built, scaled by V + 2E. The top-100 check: each value "
      "of the program's result files equals the library's to the 6 printed digits, and no actor "
      "left out has a better value (`bench/peers.py`, whose conversions are verified on a "
      "hand-worked graph before every run)." % run.get("efficiency", 0.7))
    w("")
    w("| data set | library | status | build | compute | total | total ratio | compute ratio "
      "| top-100 check | others (cores) |")
    w("|---|---|---|---:|---:|---:|---:|---:|---|---:|")
    for name, e in sets.items():
        ours = ours_total(e)[0]
        st = e["program"].get("stages_median")
        ours_compute = st and st["closeness"] + st["harmonic"]
        for tool in TOOLS:
            peer = e.get("peers", {}).get(tool)
            if not peer:
                continue
            total, compute, label = peer_total(peer)
            est = " est." if label == "est." else ""
            checks = ["%s %s" % (m, peer["check_" + m]["status"]) for m in ("closeness",
                                                                            "harmonic")
                      if peer.get("check_" + m)]
            status = peer_status(peer, run["peer_cap_min"])
            if peer.get("date"):
                status += " (%s, %s)" % (peer["date"], peer.get("commit", "?"))
            w("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
                name, tool, status, fmt_s(peer.get("construct_s")), fmt_s(compute) + est,
                fmt_s(total) + est,
                fmt_x(total / ours) + est if total and ours and not peer.get("date")
                else "–",
                fmt_x(compute / ours_compute) + est if compute and ours_compute and
                not peer.get("date") else "–",
                "; ".join(checks) or "not checked",
                "%.1f" % peer["other_cores"] if "other_cores" in peer else "–"))
    w("")
    w("Rows with a date of their own are from an earlier run, without a ratio: the program has "
      "changed since. The plot: whole job against actors, log-log (open circles: estimated).")
    w("")
    w("![time against graph size](bench/%s)" % PLOT)
    w("")


def micro_and_profiles(fig, w):
    micro = fig.get("micro")
    w("## Micro-benchmarks")
    w("")
    if micro:
        w("`build-bench/bench/micro-bench` (Google Benchmark, %s; load average %s at its start):" %
          (micro.get("date", "?"), ", ".join("%.1f" % x for x in micro.get("load_avg") or [])))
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
    for p in fig.get("profiles") or []:
        w("## Where the time goes: %s" % p["title"])
        w("")
        w("%s profiled %s with perf (Release with frame pointers and debug info, "
          "build-bench-perf; %s)." % (
              "`%s`" % p["by"] if p.get("by") else "A target was missed, so `make bench`",
              p["title"], p.get("date", fig["run"]["date"])))
        for section in p["sections"]:
            w("")
            w("%s:" % section["how"].capitalize())
            w("")
            w("```")
            w("\n".join(section["lines"]))
            w("```")
        w("")


def mpi_section(fig, w):
    mpi = fig.get("mpi")
    if not mpi:
        return
    w("## Across MPI ranks")
    w("")
    w("`bench/mpi_bench.py --actors %d --films %d` (the last step of `make bench-all`, or by "
      "hand after `make build`), %s, "
      "commit %s: every rank a process of `actor-centrality-mpi` on this one machine, so it "
      "measures what splitting costs, not what more machines gain. *Load*: the 1-minute load "
      "average before and after each run." % (mpi["actors"], mpi["films"], mpi["date"],
                                                mpi["commit"]))
    w("")
    w("| run | wall time | vs program | scans completed | completed vs program | same values "
      "| load |")
    w("|---|---:|---:|---:|---:|---|---|")
    single = mpi["runs"][0]
    for r in mpi["runs"]:
        w("| %s | %s | %.2f× | %s | %+.1f%% | %s | %s → %s |" % (
            "program (12 threads)" if r["config"] == "program" else "%d × %d" % (r["ranks"],
                                                                                 r["threads"]),
            fmt_s(r["wall_s"]), r["wall_s"] / single["wall_s"], fmt_n(r["completed"]),
            100.0 * (r["completed"] / single["completed"] - 1),
            "yes" if r["same_values"] else "**no**",
            r["load_before"], r["load_after"]))
    w("")
    w("Each round, every rank puts 3,208 bytes (the 100 best entries, score and actor id, of each "
      "ranking and a done flag) into one reduction that merges them into the job's best 100, so "
      "every rank prunes against the job's 100th entry and splitting adds under 1 % completed "
      "scans. Nothing travels per scan: the network is never the limit.")
    w("")


def notes(fig, section, w):
    """The bullets written by hand under a section (bench/figures.json "notes"; a new run of
    bench/bench.py drops them, as they are about the figures it replaces)."""
    written = fig.get("notes") or {}
    if isinstance(written, list):  # the paragraphs of older runs, under the summary
        written = {"summary": written}
    bullets = written.get(section) or []
    for bullet in bullets:
        w("- " + bullet)
    if bullets:
        w("")


def memory_section(fig, w):
    memory = fig.get("memory")
    if not memory:
        return
    w("## Memory at the peak")
    w("")
    w("`%s` (%s, program sources of commit %s): one run of the program under heaptrack per data "
      "set; *heap peak*: the bytes live when the heap was at its largest, and the program's "
      "functions that allocated most of them (the innermost of its own frames; all the workers' "
      "allocations of one function together), with the step of the run that the peak fell in. "
      "*Peak RSS*: GNU time's, of a run without heaptrack; per actor and per relation of the "
      "data set.%s" % (memory["command"], memory["date"], memory["commit"],
                      " The rows of the program of %s are measured the same way, in the same "
                      "run." % memory["before"] if memory.get("before") else ""))
    w("")
    w("| data set | actors | relations | peak RSS | per actor | per relation | heap peak | "
      "during | largest holders at the peak |")
    w("|---|---:|---:|---:|---:|---:|---:|---|---|")
    def row(label, e, s):
        rss, heap = e["peak_rss_kb"] * 1024, e["heap_peak_bytes"]
        holders = [(n, b) for n, b in e["groups"].items() if b >= 0.02 * heap][:6]
        during = ", ".join("%s %.0f%%" % (n, 100.0 * b / heap) for n, b in e["stages"].items()
                           if b >= 0.1 * heap)
        w("| %s | %s | %s | %.0f MiB | %.0f B | %.0f B | %.0f MB | %s | %s |" % (
            label, fmt_n(s["actors"]), fmt_n(s["relations"]), rss / 2**20, rss / s["actors"],
            rss / max(s["relations"], 1), heap / 1e6, during,
            "; ".join("%s %.0f MB" % (n, b / 1e6) for n, b in holders)))

    for name, e in memory["data_sets"].items():
        row(name, e, e["sizes"])
        if "before" in e:
            row("%s, program of %s" % (name, memory["before"]), e["before"], e["sizes"])
    w("")
    rates = memory.get("rates") or []
    if rates:
        stream = next((r for r in rates if r["kind"] == "streaming"), None)
        w("The machine's memory on 12 threads (`build-bench/bench/memory-rates`, bench/"
          "memory_rates.cpp, best of 5; load %s at its start): %s. Mask reads: 32-byte masks "
          "read at random positions of an array per thread, the positions streamed in order, as "
          "the dense step's pull reads its films' masks." % (
              ", ".join("%.1f" % x for x in memory.get("rates_load_before") or []),
              "streaming reads %.0f GB/s" % (stream["bytes_per_second"] / 1e9) if stream
              else "streaming not measured"))
        w("")
        w("| footprint per thread | all 12 threads | reads per second | ns per read, per thread "
          "| as 64-byte lines |")
        w("|---:|---:|---:|---:|---:|")
        for r in rates:
            if r["kind"] != "mask_reads":
                continue
            foot = r["footprint_bytes_per_thread"]
            w("| %.2f MB | %.0f MB | %.0f M | %.1f | %.0f GB/s |" % (
                foot / 1e6, 12 * foot / 1e6, r["reads_per_second"] / 1e6,
                r["ns_per_read_per_thread"], r["reads_per_second"] * 64 / 1e9))
        w("")
    notes(fig, "memory", w)


def tried_table(w):
    w("## Tried and dropped")
    w("")
    w("Changes measured side by side with the program of their time (same data set, same "
      "minutes) and dropped. *Ratio*: the program's time over the try's, CPU time unless marked "
      "wall, so below 1× is a loss. *Commit*: the one that recorded the try in BENCHMARKS.md, "
      "whose report there has the measurements.")
    w("")
    w("| idea | data set | ratio | commit |")
    w("|---|---|---|---|")
    with open(os.path.join(BENCH, "tried.tsv")) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                w("| %s |" % " | ".join(line.rstrip("\n").split("\t")))
    w("")


def report(fig):
    out = []
    w = out.append
    w("# Benchmarks")
    w("")
    w("<!-- Written by bench/render.py from bench/figures.json and bench/tried.tsv. -->")
    w("")
    summary(fig, w)
    notes(fig, "summary", w)
    w("## Targets")
    w("")
    w("| target | measured | status |")
    w("|---|---|---|")
    for t in targets(fig):
        w("| %s | %s | **%s** |" % (t["target"], t["measured"], t["status"]))
    w("")
    notes(fig, "targets", w)
    program_tables(fig, w)
    notes(fig, "program", w)
    memory_section(fig, w)
    versus_section(fig, w)
    notes(fig, "versus", w)
    library_section(fig, w)
    notes(fig, "library", w)
    plain_section(fig, w)
    notes(fig, "plain", w)
    peers_table(fig, w)
    notes(fig, "peers", w)
    micro_and_profiles(fig, w)
    notes(fig, "micro", w)
    mpi_section(fig, w)
    notes(fig, "mpi", w)
    tried_table(w)
    return "\n".join(out).rstrip() + "\n"


def plot(fig, png_path, data_path):
    """Whole job against actors, one colour per tool, log-log: the generated graphs as lines,
    estimates as open circles, Wikipedia as diamonds, the long graphs as triangles."""
    points = {}
    for name, e in fig["data_sets"].items():
        rows = [("this program",) + ours_total(e)]
        rows += [(tool, peer_total(p)[0], peer_total(p)[2]) for tool, p in
                 e.get("peers", {}).items()]
        for tool, total, label in rows:
            if total:
                kind = ("Wikipedia" if name == "wikipedia" else "long" if name.startswith(
                    ("path", "chain")) else "estimated" if label else "measured")
                points.setdefault((tool, kind), []).append((e["sizes"]["actors"], total))
    styles = {"measured": "with linespoints pt 7 ps 1.5", "estimated": "with points pt 6 ps 2",
              "Wikipedia": "with points pt 13 ps 2", "long": "with points pt 9 ps 2"}
    titles = {"measured": "%s, generated", "estimated": "%s, generated (estimated)",
              "Wikipedia": "%s, Wikipedia", "long": "%s, long graphs (path, chain)"}
    plots = []
    with open(data_path, "w") as f:
        for colour, tool in enumerate(("this program",) + TOOLS, 1):
            for kind in styles:
                if (tool, kind) in points:
                    f.write("# %s, %s\n" % (tool, kind))
                    f.writelines("%d %.6g\n" % p for p in sorted(points[(tool, kind)]))
                    f.write("\n\n")
                    plots.append("'%s' index %d %s lc %d title '%s'" % (
                        data_path, len(plots), styles[kind], colour, titles[kind] % tool))
    script = "\n".join([
        "set terminal pngcairo size 1100,600 font ',11'", "set output '%s'" % png_path,
        "set logscale xy", "set xrange [10000:20000000]", "set xlabel 'actors'",
        "set ylabel 'seconds: graph built + both measures for every actor'",
        "set title 'Closeness and harmonic centrality of every actor: time against graph size'",
        "set key outside right top", "set grid", "set format x '10^{%L}'",
        "set format y '10^{%L}'", "plot " + ", ".join(plots)])
    try:
        subprocess.run(["gnuplot"], input=script, text=True, check=True, capture_output=True)
    except (subprocess.CalledProcessError, FileNotFoundError) as e:
        print("[render] gnuplot failed, plot not written: %s" % e, file=sys.stderr)


def store(figures_path, key, part, output, plot=True):
    """Puts one script's figures into the data file under `key`, keeping the rest, and writes
    BENCHMARKS.md again."""
    figures = {}
    if os.path.exists(figures_path):
        with open(figures_path) as f:
            figures = json.load(f)
    figures[key] = part
    with open(figures_path, "w") as f:
        json.dump(figures, f, indent=1)
        f.write("\n")
    main(["--figures", figures_path, "--output", output, *([] if plot else ["--no-plot"])])
    return figures


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--figures", default=os.path.join(BENCH, "figures.json"))
    p.add_argument("--output", default=os.path.join(REPO, "BENCHMARKS.md"))
    p.add_argument("--check", action="store_true", help="write nothing; exit 1 when the output "
                   "is not what the data gives")
    p.add_argument("--no-plot", action="store_true")
    args = p.parse_args(argv)
    with open(args.figures) as f:
        fig = json.load(f)
    text = report(fig)
    if args.check:
        with open(args.output) as f:
            same = f.read() == text
        print("%s %s the data" % (args.output, "matches" if same else "does NOT match"))
        sys.exit(0 if same else 1)
    with open(args.output, "w") as f:
        f.write(text)
    if not args.no_plot:
        results = os.path.join(BENCH, "results")
        os.makedirs(results, exist_ok=True)
        plot(fig, os.path.join(BENCH, PLOT), os.path.join(results, "plot.dat"))
    print("[render] wrote %s" % args.output)


if __name__ == "__main__":
    main()
