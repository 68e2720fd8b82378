"""One run of the program, timed stage by stage from outside.

The program is started under /usr/bin/time -v (peak resident memory) with its standard output on
a pipe that is read in large blocks as fast as it comes. Each stage is timed by the moment its
first line reaches the pipe:
  loading    start of the process -> the first count line ("Numero film: ..."): reading the three
             lists and building the graph;
  listing    -> the banner line;
  closeness  -> the first harmonic progress event;
  harmonic   -> the table header (the line with "CLOSENESS CENTRALITY");
  table      -> the end of the process.
A progress event is one line "ID NAME SKIPPED" or one value line ("\tCC: v" / "\tHC: v"). Each
ranking prints exactly one event per ranked actor (id >= 0), so with R ranked actors events
1..R are closeness and event R + 1 is the first harmonic one.

A run past its time cap is stopped (the program is killed, /usr/bin/time still reports its
memory) and records how far it got.
"""

import os
import re
import select
import signal
import subprocess
import time

BANNER = "Grafo, grafo delle mie brame".encode()
TABLE_HEADER = b"CLOSENESS CENTRALITY"
STATS_LINE = re.compile(r"^(closeness|harmonic) scans: completed (\d+), abandoned (\d+) "
                        r"\(decided early (\d+)\), entries removed (\d+), levels (\d+) "
                        r"\(dense (\d+)\)$")


def ranked_actor_count(actor_list_path):
    """Actors with an id >= 0 in an actor list (the id is the field before the first tab)."""
    ids = set()
    with open(actor_list_path, "rb") as f:
        for line in f:
            try:
                actor_id = int(line.split(b"\t", 1)[0])
            except ValueError:
                continue
            if actor_id >= 0:
                ids.add(actor_id)
    return len(ids)


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def cpu_seconds_busy():
    """Seconds of CPU time spent by every process on the machine (all cores) since boot."""
    with open("/proc/stat") as f:
        fields = [int(x) for x in f.readline().split()[1:]]
    idle = fields[3] + (fields[4] if len(fields) > 4 else 0)  # idle + iowait
    return (sum(fields[:8]) - idle) / os.sysconf("SC_CLK_TCK")


def busy_cores(sample_s=1.0):
    """Cores kept busy by other jobs right now (nothing of ours runs while this samples)."""
    before = cpu_seconds_busy()
    time.sleep(sample_s)
    return (cpu_seconds_busy() - before) / sample_s


def wait_for_quiet(max_busy_cores, max_wait_s):
    """Waits until other jobs use at most `max_busy_cores`, for at most `max_wait_s`."""
    deadline = time.perf_counter() + max_wait_s
    busy = busy_cores()
    while busy > max_busy_cores and time.perf_counter() < deadline:
        time.sleep(4.0)
        busy = busy_cores()
    return busy


def _children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def _parse_time_report(path):
    report = {}
    try:
        with open(path) as f:
            text = f.read()
    except OSError:
        return report
    match = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text)
    if match:
        report["peak_rss_kb"] = int(match.group(1))
    for key, label in (("user_s", "User time"), ("system_s", "System time")):
        match = re.search(label + r" \(seconds\): ([\d.]+)", text)
        if match:
            report[key] = float(match.group(1))
    match = re.search(r"Command terminated by signal (\d+)", text)
    if match:
        report["signal"] = int(match.group(1))
    return report


class _EventCounter:
    """Classifies the program's output lines as they arrive and timestamps the stage marks."""

    def __init__(self, ranked):
        self.ranked = ranked
        self.marks = {}
        self.events = 0
        self.after_banner = False
        self.partial = b""
        self.head = []  # the first lines, kept for the report

    def feed(self, chunk, now):
        data = self.partial + chunk
        end = data.rfind(b"\n") + 1
        self.partial = data[end:]
        complete = data[:end]
        if not self.after_banner:
            # Line by line up to the banner (a few lines), then by counting whole blocks.
            start = 0
            while start < len(complete) and not self.after_banner:
                stop = complete.index(b"\n", start)
                line = complete[start:stop]
                start = stop + 1
                if len(self.head) < 12:
                    self.head.append(line.decode("utf-8", "replace"))
                if line.startswith(b"Numero film:"):
                    self.marks.setdefault("counts", now)
                elif line.startswith(BANNER):
                    self.marks["banner"] = now
                    self.after_banner = True
            complete = complete[start:]
        if not complete:
            return
        while len(self.head) < 12 and complete:
            stop = complete.index(b"\n")
            self.head.append(complete[:stop].decode("utf-8", "replace"))
            self._count(complete[:stop + 1], now)
            complete = complete[stop + 1:]
        self._count(complete, now)

    def _count(self, lines, now):
        """Counts the events among whole lines, in bulk: millions of lines on the largest graphs
        would otherwise keep the reader behind the program. `lines` starts at a line's start."""
        if not lines:
            return
        before = self.events
        # An event line starts with a tab or ends with " SKIPPED" (never both).
        self.events += (lines.count(b"\n\t") + lines.startswith(b"\t")
                        + lines.count(b" SKIPPED\n"))
        if before < self.ranked + 1 <= self.events:
            self.marks["first_harmonic"] = now
        if self.ranked > 0 and before < self.ranked <= self.events:
            self.marks["last_closeness"] = now
        if TABLE_HEADER in lines:
            self.marks["table"] = now
            if self.ranked == 0:
                self.marks.setdefault("first_harmonic", now)


def run_program(executable, workdir, ranked, cap_s, scratch_dir, tag, quiet=None):
    """Runs the program once in `workdir`; returns a dict of stage times and memory.

    `quiet`, when given, is (max_busy_cores, max_wait_s): wait for other jobs to calm down first.
    """
    time_report = os.path.join(scratch_dir, tag + ".time")
    stderr_path = os.path.join(scratch_dir, tag + ".stderr")
    load_before = load_average()
    busy_before = wait_for_quiet(*quiet) if quiet else busy_cores()
    cpu_before = cpu_seconds_busy()
    counter = _EventCounter(ranked)
    with open(stderr_path, "wb") as stderr:
        start = time.perf_counter()
        process = subprocess.Popen(["/usr/bin/time", "-v", "-o", time_report, executable],
                                   cwd=workdir, stdout=subprocess.PIPE, stderr=stderr,
                                   stdin=subprocess.DEVNULL)
        fd = process.stdout.fileno()
        stopped = False
        while True:
            now = time.perf_counter()
            if not stopped and now - start > cap_s:
                for child in _children(process.pid):
                    os.kill(child, signal.SIGKILL)
                stopped = True
            ready, _, _ = select.select([fd], [], [], 0.5)
            if not ready:
                continue
            chunk = os.read(fd, 1 << 20)
            if not chunk:
                break
            counter.feed(chunk, time.perf_counter() - start)
        process.wait()
        end = time.perf_counter() - start
    cpu_all = cpu_seconds_busy() - cpu_before
    with open(stderr_path, "rb") as f:
        stderr_text = f.read().decode("utf-8", "replace")

    marks = counter.marks
    result = {"wall_s": end, "finished": not stopped and process.returncode == 0,
              "stopped_at_cap": stopped, "exit_status": process.returncode,
              "events": counter.events, "ranked": ranked, "load_average": load_before,
              "marks": marks, "head": counter.head}
    result.update(_parse_time_report(time_report))
    result["busy_cores_before"] = busy_before
    if "user_s" in result:
        # CPU time of everything else on the machine while the program ran, in cores.
        ours = result["user_s"] + result["system_s"]
        result["other_cores"] = max(0.0, (cpu_all - ours) / end)
        result["own_cores"] = ours / end

    def span(first, last):
        a = 0.0 if first == "start" else marks.get(first)
        b = end if last == "end" else marks.get(last)
        return None if a is None or b is None else b - a

    result["stages"] = {
        "loading": span("start", "counts"),
        "listing": span("counts", "banner"),
        "closeness": span("banner", "first_harmonic"),
        "harmonic": span("first_harmonic", "table"),
        "table": span("table", "end") if result["finished"] else None,
    }
    if stopped and "banner" in marks and "first_harmonic" not in marks and counter.events:
        # Stopped inside the closeness ranking: extrapolate from the share of scans done.
        result["closeness_progress"] = counter.events / ranked
        result["closeness_estimate_s"] = (end - marks["banner"]) * ranked / counter.events
    result["scan_statistics"] = parse_scan_statistics(stderr_text)
    result["stderr_tail"] = stderr_text[-2000:]
    return result


def parse_scan_statistics(stderr_text):
    stats = {}
    for line in stderr_text.splitlines():
        match = STATS_LINE.match(line.strip())
        if match:
            completed, abandoned, early, removed, levels, dense = (
                int(match.group(i)) for i in range(2, 8))
            scans = completed + abandoned
            stats[match.group(1)] = {"completed": completed, "abandoned": abandoned,
                                     "decided_early": early, "entries_removed": removed,
                                     "removed_per_scan": removed / scans if scans else 0.0,
                                     "levels": levels, "dense_levels": dense}
    return stats
