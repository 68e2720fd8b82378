#!/usr/bin/python3
"""Closeness and harmonic centrality of every actor with a peer graph library, for comparison.

Run with Debian's /usr/bin/python3, which has python3-igraph, python3-graph-tool and numpy.

The actor graph is the projection of the actor-film relation: two actors are adjacent when they
share a film. It is built with numpy: relations are deduplicated, films are grouped by cast size,
each group's pairs come from one upper-triangle index over a (films x cast) matrix, and the pairs
are deduplicated as 64-bit keys. Every loaded actor is a vertex, with or without films.

Both libraries return closeness in their own convention; it is converted to the one the program
prints (Wasserman-Faust): for an actor reaching r actors (itself included) at total distance S in
a graph of |A| actors, (r - 1)^2 / ((|A| - 1) * S), and 0 when r = 1.
  - igraph 0.10, normalized=False: 1 / S over the reachable vertices (NaN when r = 1).
  - graph-tool, norm=False: 1 / S with unreachable distances taken as 0 (inf or NaN when r = 1).
So both give 1 / S, and r is the size of the actor's connected component. Harmonic centrality
with normalization off is the plain sum of 1 / distance in both. `--self-check` verifies this on
a small graph whose values are worked out by hand below.

Modes:
  full    every actor, timed; the program's top-100 files (when given) are checked against the
          library's values.
  sample  a seeded random sample of sources, timed and extrapolated to every actor
          ("estimated"; a multi-threaded library's extrapolation is divided by its threads times
          its parallel efficiency, measured where it finished a full run).
  auto    a short sample first; then every actor when the extrapolation fits in the time cap,
          otherwise a longer sample.
The result is one JSON object written to --out (rewritten as the run goes, so that a run stopped
at its time cap still leaves what it had measured).

The lists are read as well-formed (as the generator and the Wikipedia lists are): ids before the
first tab, relation lines of two ids; relations naming an absent actor or film are dropped.
"""

import argparse
import json
import math
import os
import random
import sys
import time

import numpy as np


def read_ids(path):
    """Ids of an actor or film list (the field before the first tab); unreadable lines skipped."""
    ids = []
    with open(path, "rb") as f:
        for line in f:
            try:
                ids.append(int(line.split(b"\t", 1)[0]))
            except ValueError:
                pass
    return np.unique(np.array(ids, dtype=np.int64))


def read_relations(path):
    """(film id, actor id) pairs as two int64 arrays."""
    with open(path, "rb") as f:
        data = f.read()
    fields = data.split()
    if len(fields) % 2:
        fields = fields[:-1]
    pairs = np.array(fields, dtype=np.int64).reshape(-1, 2)
    return pairs[:, 0], pairs[:, 1]


def dense_positions(sorted_ids, ids):
    """Position of each id in sorted_ids, and a mask of the ids present there."""
    pos = np.searchsorted(sorted_ids, ids)
    pos_clipped = np.minimum(pos, max(len(sorted_ids) - 1, 0))
    present = (pos < len(sorted_ids)) & (sorted_ids[pos_clipped] == ids) if len(sorted_ids) else (
        np.zeros(len(ids), dtype=bool))
    return pos_clipped, present


def project(actor_count, film_pos, actor_pos):
    """Deduplicated actor-actor edges (u < v) of actors sharing a film, as an (E, 2) array."""
    keys = np.unique(film_pos * np.int64(actor_count) + actor_pos)
    film_pos = keys // actor_count
    actor_pos = keys % actor_count  # sorted by film, then actor
    films, starts, sizes = np.unique(film_pos, return_index=True, return_counts=True)
    del films
    chunks = []
    for cast in np.unique(sizes):
        if cast < 2:
            continue
        group = starts[sizes == cast]
        cast_matrix = actor_pos[group[:, None] + np.arange(cast)[None, :]]
        iu, iv = np.triu_indices(cast, 1)
        # Bound the temporary per step: at most about 32M pairs at once.
        step = max(1, (32 << 20) // len(iu))
        for first in range(0, len(group), step):
            block = cast_matrix[first:first + step]
            u = block[:, iu].ravel()
            v = block[:, iv].ravel()  # u < v: the cast is sorted by actor position
            chunks.append(np.unique(u * np.int64(actor_count) + v))
    if not chunks:
        return np.zeros((0, 2), dtype=np.int64)
    edge_keys = np.concatenate(chunks)
    del chunks
    edge_keys = np.unique(edge_keys)
    # One (E, 2) int64 array, the layout both libraries take without a copy.
    edges = np.empty((len(edge_keys), 2), dtype=np.int64)
    np.floor_divide(edge_keys, actor_count, out=edges[:, 0])
    np.remainder(edge_keys, actor_count, out=edges[:, 1])
    return edges


def load_graph(actors_path, films_path, relations_path):
    actor_ids = read_ids(actors_path)
    film_ids = read_ids(films_path)
    rel_film, rel_actor = read_relations(relations_path)
    film_pos, film_ok = dense_positions(film_ids, rel_film)
    actor_pos, actor_ok = dense_positions(actor_ids, rel_actor)
    del rel_film, rel_actor
    keep = film_ok & actor_ok
    film_pos = film_pos[keep]
    actor_pos = actor_pos[keep]
    del keep, film_ok, actor_ok
    edges = project(len(actor_ids), film_pos, actor_pos)
    return actor_ids, edges


class IgraphTool:
    name = "igraph"
    max_batch = 64  # sources per timed call in a sample

    def __init__(self, vertex_count, edges):
        import igraph
        self.version = igraph.__version__
        self.threads = 1
        self.g = igraph.Graph(n=int(vertex_count), edges=edges, directed=False)

    def components(self):
        membership = np.array(self.g.connected_components().membership, dtype=np.int64)
        return np.bincount(membership)[membership]

    def inverse_distance_sums(self, sources=None):
        return np.array(self.g.closeness(vertices=sources, normalized=False), dtype=np.float64)

    def harmonic(self, sources=None):
        return np.array(self.g.harmonic_centrality(vertices=sources, normalized=False),
                        dtype=np.float64)


class GraphTool:
    name = "graph-tool"
    max_batch = 1  # its closeness takes one source at a time

    def __init__(self, vertex_count, edges):
        import graph_tool
        self.version = graph_tool.__version__.split()[0]
        self.threads = graph_tool.openmp_get_num_threads() if graph_tool.openmp_enabled() else 1
        self.g = graph_tool.Graph(directed=False)
        self.g.add_vertex(int(vertex_count))
        self.g.add_edge_list(edges)

    def components(self):
        from graph_tool.topology import label_components
        labels, hist = label_components(self.g)
        membership = labels.a.astype(np.int64)
        return np.asarray(hist, dtype=np.int64)[membership]

    def _per_source(self, sources, harmonic):
        from graph_tool.centrality import closeness
        return np.array([closeness(self.g, source=self.g.vertex(int(s)), norm=False,
                                   harmonic=harmonic) for s in sources], dtype=np.float64)

    def inverse_distance_sums(self, sources=None):
        from graph_tool.centrality import closeness
        if sources is not None:
            return self._per_source(sources, False)
        return np.array(closeness(self.g, norm=False).a, dtype=np.float64)

    def harmonic(self, sources=None):
        from graph_tool.centrality import closeness
        if sources is not None:
            return self._per_source(sources, True)
        return np.array(closeness(self.g, norm=False, harmonic=True).a, dtype=np.float64)


TOOLS = {"igraph": IgraphTool, "graph-tool": GraphTool}


def wasserman_faust(inverse_sums, component_sizes, actor_count):
    """The program's closeness from 1 / S and r; 0 where the actor reaches nobody."""
    r = component_sizes.astype(np.float64)
    with np.errstate(divide="ignore", invalid="ignore"):
        value = (r - 1.0) ** 2 * inverse_sums / (actor_count - 1.0)
    return np.where((component_sizes <= 1) | ~np.isfinite(value), 0.0, value)


def read_top_file(path):
    entries = []
    with open(path, "rb") as f:
        for line in f:
            parts = line.rstrip(b"\n").split(b"\t")
            entries.append((int(parts[0]), float(parts[-1])))
    return entries


def same_printed(printed, exact):
    """True when `printed` (a value read back from %g text) is `exact` to 6 significant digits:
    equal as printed, or within half a unit of the 6th digit (a value near a rounding boundary
    may print either way when computed in another order)."""
    if "%g" % printed == "%g" % exact:
        return True
    scale = max(abs(printed), abs(exact))
    if scale == 0.0:
        return True
    half_unit = 0.5 * 10.0 ** (math.floor(math.log10(scale)) - 5)
    return abs(printed - exact) <= half_unit * (1 + 1e-9)


def check_top(ours_path, actor_ids, values, k=100):
    """Checks the program's top-k file against the library's values for every ranked actor.

    Ranked actors are those with id >= 0. Our list agrees when every value matches the library's
    value for that actor, the list is best first, and it is a top k of the library's values: no
    actor outside it has a value beyond the list's last one (actors tied at the cut may be any).
    """
    if not os.path.exists(ours_path):
        return {"status": "no result file"}
    ours = read_top_file(ours_path)
    ranked = actor_ids >= 0
    ranked_count = int(ranked.sum())
    expected_len = min(k, ranked_count)
    problems = []
    if len(ours) != expected_len:
        problems.append("list has %d entries, expected %d" % (len(ours), expected_len))
    index = {int(a): i for i, a in enumerate(actor_ids)}
    for rank, (actor, value) in enumerate(ours):
        theirs = values[index[actor]]
        if not same_printed(value, theirs):
            problems.append("rank %d actor %d: ours %g, library %.9g" % (rank + 1, actor, value,
                                                                         theirs))
        if rank and value > ours[rank - 1][1]:
            problems.append("rank %d is above rank %d" % (rank + 1, rank))
    if ours:
        cut = ours[-1][1]
        in_list = {a for a, _ in ours}
        for i in np.flatnonzero(ranked & (values > cut)):
            if int(actor_ids[i]) not in in_list and not same_printed(values[i], cut):
                problems.append("actor %d (library %.9g) is missing above the cut %g" % (
                    actor_ids[i], values[i], cut))
    status = "agree" if not problems else "DISAGREE"
    return {"status": status, "entries": len(ours), "problems": problems[:10]}


def write_result(path, result):
    if path:
        with open(path + ".part", "w") as f:
            f.write(json.dumps(result, indent=1) + "\n")
        os.replace(path + ".part", path)


def limit_memory(fraction):
    """Caps the address space so that a graph too large for the machine fails with MemoryError
    (reported) instead of waking the kernel's out-of-memory killer."""
    import resource
    with open("/proc/meminfo") as f:
        total_kb = int(next(line for line in f if line.startswith("MemTotal:")).split()[1])
    limit = int(total_kb * 1024 * fraction)
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    return limit


def time_sources(tool, sources, divisor, budget_s, result, out):
    """Times scans from a sample of sources (both measures) until `budget_s` is spent or the
    sources run out, and extrapolates to every actor. Records the estimate in `result`.

    Sources go in batches of growing size (4, 8, ... up to the tool's largest batch): igraph
    builds its adjacency list once per call, which a call for one source would pay every time."""
    n = result["vertices"]
    closeness_s = harmonic_s = 0.0
    done = 0
    batch = 4 if tool.max_batch > 1 else 1
    while done < len(sources) and closeness_s + harmonic_s < budget_s:
        chosen = sources[done:done + batch]
        t0 = time.perf_counter()
        tool.inverse_distance_sums(chosen)
        t1 = time.perf_counter()
        tool.harmonic(chosen)
        t2 = time.perf_counter()
        closeness_s += t1 - t0
        harmonic_s += t2 - t1
        done += len(chosen)
        batch = min(2 * batch, tool.max_batch)
    scale = n / max(done, 1) / divisor
    result.update({"samples": done, "sample_s": closeness_s + harmonic_s,
                   "per_source_s": (closeness_s + harmonic_s) / max(done, 1),
                   "parallel_divisor": divisor,
                   "estimate_closeness_s": closeness_s * scale,
                   "estimate_harmonic_s": harmonic_s * scale,
                   "estimate_compute_s": (closeness_s + harmonic_s) * scale})
    write_result(out, result)


def run(args):
    result = {"tool": args.tool, "mode": args.mode, "status": "building"}
    started = time.perf_counter()
    actor_ids, edges = load_graph(args.actors, args.films, args.relations)
    n = len(actor_ids)
    result.update({"vertices": int(n), "edges": int(len(edges)),
                   "project_s": time.perf_counter() - started})
    write_result(args.out, result)
    try:
        tool = TOOLS[args.tool](n, edges)
    except MemoryError:
        result.update({"status": "out of memory",
                       "error": "out of memory building the graph (address space capped at "
                       "%.1f GiB)" % (args.memory_limit / 2**30)})
        return result
    del edges
    result.update({"tool": tool.name, "version": tool.version, "threads": tool.threads,
                   "construct_s": time.perf_counter() - started, "status": "built"})
    write_result(args.out, result)

    rng = random.Random(args.seed)
    sources = rng.sample(range(n), min(args.samples, n))
    # A multi-threaded library's all-actor run uses every thread; single-source calls one.
    divisor = args.parallel_efficiency * tool.threads if tool.threads > 1 else 1.0
    cap_s = args.cap_min * 60.0
    if args.mode != "full":
        probe_budget = args.sample_budget_s if args.mode == "sample" else args.probe_s
        time_sources(tool, sources, divisor, probe_budget, result, args.out)
        projected = result["construct_s"] + result["sample_s"] + result["estimate_compute_s"]
        if args.mode == "sample" or projected > args.full_fraction * cap_s:
            if args.mode == "auto":
                spent = time.perf_counter() - started
                time_sources(tool, sources, divisor,
                             max(args.probe_s, min(args.sample_budget_s, 0.9 * cap_s - spent)),
                             result, args.out)
            result["status"] = "estimated"
            return result
    else:
        # The serial cost per source, to measure the parallel efficiency of the full run.
        time_sources(tool, sources, divisor, args.probe_s, result, args.out)

    result["status"] = "running all actors"
    write_result(args.out, result)
    t0 = time.perf_counter()
    sizes = tool.components()
    closeness = wasserman_faust(tool.inverse_distance_sums(), sizes, n)
    t1 = time.perf_counter()
    harmonic = tool.harmonic()
    t2 = time.perf_counter()
    result.update({"status": "finished", "closeness_s": t1 - t0, "harmonic_s": t2 - t1,
                   "compute_s": t2 - t0})
    if "per_source_s" in result and tool.threads > 1:
        # How far the all-thread run is from a linear speed-up of the single-source calls.
        serial = result["per_source_s"] * n
        result["parallel_efficiency"] = serial / result["compute_s"] / tool.threads
    if args.ours_c:
        result["check_closeness"] = check_top(args.ours_c, actor_ids, closeness)
    if args.ours_h:
        result["check_harmonic"] = check_top(args.ours_h, actor_ids, harmonic)
    return result


def write_list(path, lines):
    with open(path, "w") as f:
        f.write("".join(line + "\n" for line in lines))


def self_check(workdir):
    """Both libraries against values worked out by hand on a nine-actor graph.

    Films: {0,1} {1,2} (a path 0-1-2), {3,4}, {5} (alone), {6,7,8} (a triangle, the projection
    of one cast of three). |A| = 9.
      actor 0: r = 3, S = 1 + 2 = 3, closeness (3-1)^2 / (8 * 3) = 1/6,  harmonic 1 + 1/2 = 1.5
      actor 1: r = 3, S = 1 + 1 = 2, closeness 4 / 16 = 0.25,            harmonic 2
      actor 3: r = 2, S = 1,         closeness 1 / 8 = 0.125,            harmonic 1
      actor 5: r = 1,                closeness 0,                         harmonic 0
      actor 6: r = 3, S = 2,         closeness 0.25,                      harmonic 2
    """
    expected_c = [1 / 6, 0.25, 1 / 6, 0.125, 0.125, 0.0, 0.25, 0.25, 0.25]
    expected_h = [1.5, 2.0, 1.5, 1.0, 1.0, 0.0, 2.0, 2.0, 2.0]
    os.makedirs(workdir, exist_ok=True)
    actors = os.path.join(workdir, "actors.txt")
    films = os.path.join(workdir, "films.txt")
    relations = os.path.join(workdir, "relations.txt")
    write_list(actors, ["%d\tActor %d" % (i, i) for i in range(9)])
    write_list(films, ["%d\tFilm %d" % (i, i) for i in range(5)])
    casts = [[0, 1], [1, 2], [3, 4], [5], [6, 7, 8]]
    write_list(relations, ["%d\t%d" % (f, a) for f, cast in enumerate(casts) for a in cast])
    actor_ids, edges = load_graph(actors, films, relations)
    ok = True
    for name, cls in TOOLS.items():
        tool = cls(len(actor_ids), edges)
        c = wasserman_faust(tool.inverse_distance_sums(), tool.components(), len(actor_ids))
        h = tool.harmonic()
        good = np.allclose(c, expected_c, rtol=1e-12, atol=0) and np.allclose(
            h, expected_h, rtol=1e-12, atol=0)
        # The sample path must give the same numbers as the all-actor path.
        sample_c = tool.inverse_distance_sums([0, 1, 3])
        good = good and np.allclose(sample_c, [1 / 3, 1 / 2, 1.0])
        print("%s: conversion %s (closeness %s, harmonic %s)" % (
            name, "verified" if good else "WRONG", np.round(c, 6).tolist(), h.tolist()))
        ok = ok and good
    return ok


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tool", choices=sorted(TOOLS))
    parser.add_argument("--actors")
    parser.add_argument("--films")
    parser.add_argument("--relations")
    parser.add_argument("--mode", choices=["auto", "full", "sample"], default="auto",
                        help="auto: time a few sources first and run every actor only when the "
                        "extrapolated run fits in --full-fraction of the cap; else sample")
    parser.add_argument("--cap-min", type=float, default=10.0, help="time cap of this run")
    parser.add_argument("--full-fraction", type=float, default=0.8)
    parser.add_argument("--probe-s", type=float, default=5.0, help="auto: probe budget")
    parser.add_argument("--samples", type=int, default=1000, help="most sources sampled")
    parser.add_argument("--sample-budget-s", type=float, default=300.0,
                        help="most time spent on sampled sources")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--parallel-efficiency", type=float, default=0.7,
                        help="fraction of a linear speed-up over the threads assumed when "
                        "extrapolating a multi-threaded library's single-source times")
    parser.add_argument("--memory-fraction", type=float, default=0.85,
                        help="address-space cap as a fraction of the machine's memory")
    parser.add_argument("--ours-c", help="the program's closeness top-100 file to check")
    parser.add_argument("--ours-h", help="the program's harmonic top-100 file to check")
    parser.add_argument("--out")
    parser.add_argument("--self-check", metavar="WORKDIR")
    args = parser.parse_args()
    if args.self_check:
        sys.exit(0 if self_check(args.self_check) else 1)
    args.memory_limit = limit_memory(args.memory_fraction)
    result = run(args)
    write_result(args.out, result)
    print(json.dumps(result, indent=1))


if __name__ == "__main__":
    main()
