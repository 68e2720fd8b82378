#!/usr/bin/python3
"""What the program's heap holds at its peak: one run under heaptrack per data set, the bytes
live at the moment of the heap's peak grouped by the program's innermost function that
allocated them, and the peak RSS of a run under GNU time beside it; then the machine's memory
rates on 12 threads (bench/memory_rates.cpp), beside which the dense steps are judged, and a perf
profile of a whole run on gen-1m, which says what share of the time they take.

heaptrack's flame-graph output with the cost type "peak" gives, per call stack, the bytes that
stack held when the whole heap was at its maximum; the groups sum to that maximum. The figures go
into the "memory" part of bench/figures.json, from which bench/render.py writes the section
"Memory at the peak" of BENCHMARKS.md.

    bench/memory.py --sizes 1m,3m,padded
"""

import argparse
import collections
import json
import os
import re
import subprocess
import sys
import tempfile
import types

import bench
import render
import versus

# The data set also profiled with perf, for the dense steps' share of the time.
PROFILED = "gen-1m"
# Frames that are not the program's own: the allocator, the standard library, the C runtime.
FOREIGN = re.compile(r"^(operator new|operator delete|malloc|calloc|realloc|posix_memalign|"
                     r"aligned_alloc|__|_start|std::|void std::|0x|start_thread|clone)")
# heaptrack's note of the file a frame is in: "name(args) (file.h)".
FILE_NOTE = re.compile(r" \(([^()]*?)(?::\d+)?\)$")


def own_files():
    """The names of the program's source files (a frame's note names the file alone)."""
    names = set()
    for top in ("src", "tools"):
        for _, _, files in os.walk(os.path.join(bench.REPO, top)):
            names.update(files)
    return names


OWN_FILES = own_files()


def short_name(frame):
    """`ns::Type<...>::Method(args) const` as `Type::Method`: no return type, arguments,
    templates or namespace; a lambda as "lambda in <what holds it>"."""
    note = FILE_NOTE.search(frame)
    frame = frame[:note.start()] if note else frame
    if frame.startswith("operator()"):  # a lambda's call, known only by its file
        return "lambda in " + (note.group(1) if note else "?")
    frame = re.sub(r"\{lambda\([^{}]*\)#\d+\}", "lambda", frame)
    depth, out = 0, []
    for ch in frame:  # drop template arguments and argument lists
        if ch in "<(":
            depth += 1
        elif ch in ">)":
            depth -= 1
        elif depth == 0:
            out.append(ch)
    name = re.sub(r" const$", "", "".join(out).strip())
    name = name.rsplit(" ", 1)[-1]  # the return type
    parts = [p for p in name.split("::") if p and p != "actor_centrality"]
    if len(parts) >= 2 and parts[-1] == "operator" and parts[-2] == "lambda":
        return "lambda in " + "::".join(parts[-4:-2] or ["?"])
    return "::".join(parts[-2:]) if parts else frame


def ours(frame):
    note = FILE_NOTE.search(frame)
    if note:
        return note.group(1) in OWN_FILES
    return not FOREIGN.match(frame)


def owner(stack):
    """The innermost of the program's frames in a ;-separated stack, shortened."""
    frames = [f for f in stack.split(";") if f]
    for frame in reversed(frames):
        if ours(frame):
            return short_name(frame)
    return "(outside the program)"


def stage(stack):
    """The step of the program's main function that a stack is under, or "worker threads"."""
    frames = [f for f in stack.split(";") if f]
    for i, frame in enumerate(frames[:-1]):
        if frame.startswith("RunProgram("):
            return short_name(frames[i + 1])
    return "worker threads" if any("thread" in f for f in frames) else "other"


def breakdown(flame_path):
    """Bytes live at the heap's peak, by owning function and by step of the program."""
    groups, stages = collections.Counter(), collections.Counter()
    with open(flame_path) as f:
        for line in f:
            stack, _, cost = line.rstrip("\n").rpartition(" ")
            if stack and cost.isdigit() and int(cost) > 0:
                groups[owner(stack)] += int(cost)
                stages[stage(stack)] += int(cost)
    return groups, stages


def measure(ds, program, scratch, tag):
    base = os.path.join(scratch, tag)
    subprocess.run(["heaptrack", "-o", base, program], cwd=ds.run_dir, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    data = next(os.path.join(scratch, n) for n in os.listdir(scratch)
                if n.startswith(tag + ".") and n.endswith((".zst", ".gz")))
    flame = base + ".flame"
    summary = subprocess.run(["heaptrack_print", "-f", data, "-F", flame,
                              "--flamegraph-cost-type", "peak", "--print-peaks", "0",
                              "--print-allocators", "0", "--print-temporary", "0",
                              "--print-leaks", "0"], check=True, text=True,
                             capture_output=True).stdout
    groups, stages = breakdown(flame)
    os.remove(data)
    peak = sum(groups.values())
    time_report = base + ".time"
    subprocess.run(["/usr/bin/time", "-v", "-o", time_report, program], cwd=ds.run_dir,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(time_report) as f:
        rss_kb = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", f.read()).group(1))
    at = re.search(r"total runtime: ([\d.]+)s", summary)
    return {"heap_peak_bytes": peak, "peak_rss_kb": rss_kb,
            "runtime_under_heaptrack_s": float(at.group(1)) if at else None,
            "groups": dict(groups.most_common()), "stages": dict(stages.most_common())}


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--sizes", default="1m,3m,padded", help="data sets, as for bench/bench.py")
    p.add_argument("--scratch", default=os.path.join(bench.REPO, "build-memory"))
    p.add_argument("--seed", type=int, default=None)
    p.add_argument("--program", default=os.path.join(bench.REPO, "build-bench-perf",
                                                     "actor-centrality"),
                   help="the program, built with debug information (make bench builds this one)")
    p.add_argument("--rates-program", default=os.path.join(bench.REPO, "build-bench", "bench",
                                                           "memory-rates"),
                   help="memory-rates, built (in a configured build folder) if missing")
    p.add_argument("--before", default=None, help="an earlier commit whose program is measured "
                   "beside this one (built as bench/versus.py builds it, in build-versus)")
    p.add_argument("--figures", default=bench.FIGURES)
    p.add_argument("--output", default=os.path.join(bench.REPO, "BENCHMARKS.md"))
    args = p.parse_args()
    names = bench.data_set_names(args.sizes, p.error)
    os.makedirs(args.scratch, exist_ok=True)
    program = args.program
    generator = os.path.join(os.path.dirname(program), "tools", "generate-sample")
    if not os.path.exists(program):
        sys.exit("%s is missing: `make bench` builds it" % program)
    commit = bench.sources_commit()
    memory = {"date": bench.now(), "commit": commit,
              "command": " ".join(["bench/memory.py", *sys.argv[1:]]), "data_sets": {}}
    programs = {"now": program}
    if args.before:
        memory["before"] = bench.sh(["git", "-C", bench.REPO, "rev-parse", "--short",
                                     args.before]).strip()
        programs["before"] = versus.build_commit(memory["before"],
                                                 os.path.join(bench.REPO, "build-versus"))
    profile = None
    with tempfile.TemporaryDirectory(dir=args.scratch) as traces:
        for name in names:
            bench.log("%s: heaptrack" % name)
            ds = bench.DataSet(name, os.path.join(args.scratch, "data"))
            ds.prepare(generator, args.seed)
            e = {"sizes": ds.sizes(), **measure(ds, program, traces, name)}
            if args.before:
                e["before"] = measure(ds, programs["before"], traces, name + "-before")
            memory["data_sets"][name] = e
            if name == PROFILED:
                bench.log("%s: perf" % name)
                profile = bench.profile(types.SimpleNamespace(scratch=traces, profile_lines=30),
                                        "a whole run on %s" % name, [program], ds.run_dir)
                profile.update(by="bench/memory.py", date=memory["date"])
            bench.log("  heap peak %.0f MB, peak RSS %.0f MiB%s" % (
                e["heap_peak_bytes"] / 1e6, e["peak_rss_kb"] / 1024,
                "; %s: %.0f MB, %.0f MiB" % (memory["before"], e["before"]["heap_peak_bytes"] / 1e6,
                                            e["before"]["peak_rss_kb"] / 1024)
                if args.before else ""))
            subprocess.run(["rm", "-rf", ds.dir], check=True)
    bench.log("memory-rates")
    subprocess.run(["cmake", "--build", os.path.dirname(os.path.dirname(args.rates_program)),
                    "--target",
                    "memory-rates"], check=True, stdout=subprocess.DEVNULL)
    memory["rates_load_before"] = bench.load_average()
    memory["rates"] = [json.loads(line) for line in bench.sh([args.rates_program]).splitlines()]
    figures = render.store(args.figures, "memory", memory, args.output, plot=False)
    if profile:  # in place of an earlier one of the same title
        profiles = [p for p in figures.get("profiles") or [] if p["title"] != profile["title"]]
        render.store(args.figures, "profiles", profiles + [profile], args.output, plot=False)


if __name__ == "__main__":
    main()
