"""actor-rank, run as a process: its usage and data errors (exit status and first line), each
output format read back by its usual readers and checked against the fixed-path program's result
files on a generated sample, the inputs it reads (gzip, standard input, a folder, IMDb's files
against imdb-import and a load of what it wrote), --among, --output, the progress bar, Ctrl-C.
The serial verifier's check of --top 1, 1000 and all is actor_rank_verifier_test.cpp."""

import csv
import gzip
import io
import json
import os
import pty
import shutil
import signal
import subprocess
import time

import pytest

from pytest_support import built


@pytest.fixture(scope="session")
def tools():
    return {name: built(variable) for name, variable in [
        ("rank", "ACTOR_RANK"), ("program", "PROGRAM"), ("generate", "GENERATE_SAMPLE"),
        ("import", "IMDB_IMPORT"), ("imdb", "IMDB_FIXTURES")]}


def run(tools, *args, stdin=None, cwd=None, **kwargs):
    return subprocess.run([str(tools["rank"]), *map(str, args)], input=stdin, cwd=cwd,
                          capture_output=True, timeout=300, **kwargs)


@pytest.fixture(scope="session")
def sample(tools, tmp_path_factory):
    """A generated sample laid out as the program reads it, with the program's result files."""
    root = tmp_path_factory.mktemp("sample")
    lists, run_dir = root / "data" / "data_actor_graph", root / "run"
    (run_dir / "data").mkdir(parents=True)
    (run_dir / "visualization").mkdir()
    subprocess.run([tools["generate"], "--actors", "6000", "--films", "2500", "--lists-dir", lists,
                    "--relations", run_dir / "data" / "Relazioni.txt"], check=True,
                   capture_output=True)
    subprocess.run([tools["program"]], cwd=run_dir, check=True, stdout=subprocess.DEVNULL)
    results = {}
    for measure, name in [("closeness", "top_actors_c.txt"), ("harmonic", "top_actors_h.txt")]:
        lines = (run_dir / "visualization" / name).read_text().splitlines()
        results[measure] = [tuple(line.split("\t")) for line in lines]
    files = ["--actors", lists / "Attori.txt", "--films", lists / "FilmFiltrati.txt",
             "--relations", run_dir / "data" / "Relazioni.txt"]
    return {"files": files, "results": results, "lists": lists,
            "relations": run_dir / "data" / "Relazioni.txt"}


def run_on_a_terminal(command, stream):
    """Runs `command` with `stream` ("stdout" or "stderr") on a terminal, the other discarded;
    returns the exit status and what the terminal got."""
    primary, secondary = pty.openpty()
    streams = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, stream: secondary}
    process = subprocess.Popen(command, **streams)
    os.close(secondary)
    shown = b""
    while True:
        try:
            chunk = os.read(primary, 65536)
        except OSError:  # EIO once the command has closed the terminal
            break
        if not chunk:
            break
        shown += chunk
    os.close(primary)
    return process.wait(timeout=300), shown.decode(errors="replace")


# ---- errors ---------------------------------------------------------------------------------

USAGE_ERRORS = [
    ([], "no graph given: name its lists with --actors, --films and --relations"),
    (["--lists", "d", "--top", "0"], "--top needs a whole number from 1, or all, not 0"),
    (["--lists", "d", "--top", "ten"], "--top needs a whole number from 1, or all, not ten"),
    (["--lists", "d", "--threads", "0"], "--threads needs a whole number from 1 to 4096, not 0"),
    (["--lists", "d", "--memory", "12Q"], "--memory needs a size such as 512M, 4G"),
    (["--lists", "d", "--format", "xml"], "--format needs table, tsv, csv or json, not xml"),
    (["--lists", "d", "--measure", "degree"], "--measure needs closeness, harmonic or both"),
    (["--lists", "d", "--colour"], "unknown option --colour"),
    (["--lists"], "--lists needs a value"),
    (["--lists", "--top", "5"], "--lists needs a value, not --top"),
    (["--lists", "d", "--ties=yes"], "--ties takes no value"),
    (["--lists", "d", "extra"], "unexpected argument extra"),
    (["--actors", "a"], "--actors, --films and --relations go together: --films and "
                        "--relations are missing"),
    (["--lists", "d", "--imdb", "d"], "give one graph: --actors, --films and --relations, or "
                                      "--lists, or --imdb, not more"),
    (["--lists", "d", "--min-year", "2000"], "--types, --min-year, --max-year, --min-votes and "
                                             "--with-self select from IMDb's files"),
    (["--imdb", "d", "--types", "movie,,short"], "--types has an empty item in movie,,short"),
    (["--actors", "-", "--films", "-", "--relations", "r"],
     "only one input can be standard input ('-')"),
]


@pytest.mark.parametrize("args, first_line", USAGE_ERRORS, ids=[" ".join(a) or "(none)"
                                                                for a, _ in USAGE_ERRORS])
def test_usage_errors_exit_2_with_one_line(tools, tmp_path, args, first_line):
    done = run(tools, *args, cwd=tmp_path)
    lines = done.stderr.decode().splitlines()
    assert done.returncode == 2
    assert len(lines) == 1, lines
    assert lines[0].startswith("actor-rank: " + first_line)
    assert lines[0].endswith("(actor-rank --help lists the options)")
    assert done.stdout == b""
    assert list(tmp_path.iterdir()) == []


GOOD = {"actors.txt": "1\tAl\n2\tBeth\n3\tCy\n", "films.txt": "10\tAlpha\n11\tBeta\n",
        "relations.txt": "10\t1\n10\t2\n11\t2\n11\t3\n"}
HINT = "actor-rank: hint: the lists are tab-separated: id, tab, name"
MALFORMED = "".join(f"nm{i:07}\tName {i}\n" for i in range(12))

DATA_ERRORS = [
    ("commas", {"actors.txt": "1,Al\n2,Beth\n"}, [],
     ["actors.txt: none of its 2 lines has a tab between the id and the rest", HINT]),
    ("text ids", {"actors.txt": "nm0000001\tAl\n"}, [],
     ["actors.txt: line 1: no id (a 32-bit integer) before the tab", HINT]),
    ("one relation without a tab", {"relations.txt": "10,20\n"}, [],
     ["relations.txt: none of its 1 lines has a tab between the id and the rest", HINT]),
    ("a relation without a tab among good ones", {"relations.txt": "10\t1\n11,2\n11\t3\n"}, [],
     ["relations.txt: 1 of its 3 lines have no tab (each line is a film id, a tab and an actor "
      "id)", HINT]),
    ("a bad film line among good ones", {"films.txt": "10\tAlpha\n\n\tNo id\n11\tBeta\n"}, [],
     ["films.txt: line 3: no id (a 32-bit integer) before the tab", HINT]),
    ("twelve bad lines", {"actors.txt": MALFORMED}, [],
     ["actors.txt: line 1: no id (a 32-bit integer) before the tab"]
     + [f"actor-rank: actors.txt: line {n}: no id (a 32-bit integer) before the tab"
        for n in range(2, 11)]
     + ["actor-rank: actors.txt: 2 more lines that cannot be read", HINT]),
    ("a missing list", {}, ["--films", "missing.txt"],
     ["missing.txt: cannot open: No such file or directory"]),
    ("relations naming nobody listed", {"relations.txt": "1\t10\n2\t11\n"}, [],
     ["relations.txt: none of its 2 relations names a listed film and a listed actor (each line "
      "is a film id, a tab and an actor id)"]),
    ("an id that is no actor's", {"among.txt": "2\n\nx7\n"}, ["--among", "among.txt"],
     ["among.txt:3: not an actor id: x7", "actor-rank: hint: the list holds one actor id a line"]),
    ("an unknown actor", {"among.txt": "2\n99\tSomebody\n"}, ["--among", "among.txt"],
     ["among.txt:2: actor 99 is not in the actor list"]),
    ("no IMDb files", {}, ["--imdb", "nowhere"],
     ["cannot read nowhere/title.basics.tsv.gz: no such file or directory"]),
]


@pytest.mark.parametrize("name, files, args, expected", DATA_ERRORS,
                         ids=[case[0] for case in DATA_ERRORS])
def test_data_errors_exit_1_naming_file_and_line(tools, tmp_path, name, files, args, expected):
    """The first line says what is wrong; the lines after it are the whole message."""
    for file, text in {**GOOD, **files}.items():
        (tmp_path / file).write_text(text)
    before = sorted(tmp_path.iterdir())
    options = {"--actors": "actors.txt", "--films": "films.txt", "--relations": "relations.txt"}
    given = dict(zip(args[::2], args[1::2]))
    if "--imdb" in given:
        options = {}
    options.update(given)
    done = run(tools, *[item for pair in options.items() for item in pair], "--output",
               "out.tsv", cwd=tmp_path)
    assert done.returncode == 1, done.stderr
    assert done.stderr.decode().splitlines() == ["actor-rank: " + expected[0], *expected[1:]]
    assert done.stdout == b""
    assert sorted(tmp_path.iterdir()) == before  # no output file, not even a temporary one


# ---- formats --------------------------------------------------------------------------------

def rows_by_measure(records):
    by_measure = {}
    for record in records:
        by_measure.setdefault(record["measure"], []).append(record)
    return by_measure


def read_tsv_with_csv(text):
    return list(csv.DictReader(io.StringIO(text), delimiter="\t"))


def read_csv_with_csv(text):
    return list(csv.DictReader(io.StringIO(text)))


def read_json(text):
    return json.loads(text)


def read_with_pandas(reader):
    def read(text):
        pandas = pytest.importorskip("pandas")
        frame = reader(pandas, io.StringIO(text))
        assert list(frame.columns) == ["measure", "rank", "id", "name", "score", "reach",
                                       "average_distance", "tied_with_kth"]
        assert frame["tied_with_kth"].dtype == bool
        return frame.to_dict("records")
    return read


READERS = [
    ("tsv", "csv module", read_tsv_with_csv),
    ("tsv", "pandas", read_with_pandas(lambda pd, f: pd.read_csv(f, sep="\t"))),
    ("csv", "csv module", read_csv_with_csv),
    ("csv", "pandas", read_with_pandas(lambda pd, f: pd.read_csv(f))),
    ("json", "json module", read_json),
    ("json", "pandas", read_with_pandas(lambda pd, f: pd.read_json(f, orient="records"))),
]


@pytest.mark.parametrize("fmt, reader_name, reader", READERS,
                         ids=[f"{f} by {r}" for f, r, _ in READERS])
def test_each_format_reads_back_as_the_programs_result_files(tools, sample, fmt, reader_name,
                                                             reader):
    done = run(tools, *sample["files"], "--format", fmt)
    assert done.returncode == 0, done.stderr
    assert done.stderr == b""
    by_measure = rows_by_measure(reader(done.stdout.decode()))
    assert set(by_measure) == {"closeness", "harmonic"}
    for measure, expected in sample["results"].items():
        rows = by_measure[measure]
        assert len(rows) == 100 == len(expected)
        for place, (row, (actor, name, value)) in enumerate(zip(rows, expected), start=1):
            assert int(row["rank"]) == place
            assert int(row["id"]) == int(actor)
            assert row["name"] == name
            score = float(row["score"])
            assert "%g" % score == value  # the program writes 6 significant digits
            assert repr(score) == str(row["score"]) or fmt == "json"  # shortest round trip
            assert int(row["reach"]) >= 1
            assert str(row["tied_with_kth"]) in ("true", "True") or place < 100


def test_names_with_delimiters_and_quotes_read_back_whole(tools, tmp_path):
    names = {1: 'Al "The Pal", Jr.', 2: "Beth\tTab", 3: '"Quoted" Cy'}
    (tmp_path / "actors.txt").write_text("".join(f"{i}\t{n}\n" for i, n in names.items()))
    (tmp_path / "films.txt").write_text("10\tAlpha\n")
    (tmp_path / "relations.txt").write_text("10\t1\n10\t2\n10\t3\n")
    files = ["--actors", "actors.txt", "--films", "films.txt", "--relations", "relations.txt"]
    for fmt, reader in [("tsv", read_tsv_with_csv), ("csv", read_csv_with_csv),
                        ("json", read_json)]:
        done = run(tools, *files, "--format", fmt, "--measure", "harmonic", cwd=tmp_path)
        assert done.returncode == 0, done.stderr
        rows = reader(done.stdout.decode())
        assert {int(row["id"]): row["name"] for row in rows} == names, fmt


def test_a_table_on_a_terminal_tsv_otherwise_and_the_output_files_extension(tools, sample,
                                                                           tmp_path):
    status, shown = run_on_a_terminal([tools["rank"], *sample["files"], "--top", "3",
                                       "--quiet"], "stdout")
    assert status == 0
    table = shown.replace("\r\n", "\n").splitlines()
    assert table[0] == "closeness"
    assert table[1].split() == ["rank", "id", "name", "score", "reach", "average", "distance",
                                "tie"]
    assert len(table) == 2 * (2 + 3) + 1  # two blocks of a title, a header, 3 rows; a blank line

    piped = run(tools, *sample["files"], "--top", "3")
    assert piped.stdout.decode().splitlines()[0].split("\t")[:3] == ["measure", "rank", "id"]
    for name, first in [("top.csv", "measure,rank,id"), ("top.json", "["),
                        ("top.tsv", "measure\trank\tid"), ("top", "measure\trank\tid")]:
        done = run(tools, *sample["files"], "--top", "3", "--output", tmp_path / name)
        assert done.returncode == 0 and done.stdout == b"" and done.stderr == b""
        assert (tmp_path / name).read_text().startswith(first), name


# ---- inputs ---------------------------------------------------------------------------------

def test_gzip_standard_input_and_a_folder_read_as_the_plain_lists(tools, sample, tmp_path):
    plain = run(tools, *sample["files"], "--top", "20")
    assert plain.returncode == 0
    folder = tmp_path / "lists"
    folder.mkdir()
    shutil.copy(sample["lists"] / "Attori.txt", folder)
    with open(sample["lists"] / "FilmFiltrati.txt", "rb") as source, \
            gzip.open(folder / "FilmFiltrati.txt.gz", "wb") as target:
        shutil.copyfileobj(source, target)
    shutil.copy(sample["relations"], folder / "Relazioni.txt")
    assert run(tools, "--lists", folder, "--top", "20").stdout == plain.stdout

    relations = sample["relations"].read_bytes()
    from_stdin = run(tools, "--actors", folder / "Attori.txt", "--films",
                     folder / "FilmFiltrati.txt.gz", "--relations", "-", "--top", "20",
                     stdin=gzip.compress(relations))
    assert from_stdin.returncode == 0, from_stdin.stderr
    assert from_stdin.stdout == plain.stdout


def test_lists_with_cr_lf_line_ends_give_the_names_without_cr(tools, tmp_path):
    for name, text in GOOD.items():
        (tmp_path / name).write_bytes(text.replace("\n", "\r\n").encode())
    done = run(tools, "--actors", "actors.txt", "--films", "films.txt", "--relations",
               "relations.txt", "--format", "csv", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert {row["name"] for row in read_csv_with_csv(done.stdout.decode())} == {"Al", "Beth", "Cy"}


def test_imdb_files_rank_as_import_then_rank(tools, tmp_path):
    for selection in [[], ["--with-self", "--types", "movie,tvMovie"]]:
        out = tmp_path / ("lists" + "".join(selection))
        subprocess.run([tools["import"], "--imdb-dir", tools["imdb"], "--out", out, *selection],
                       check=True, capture_output=True)
        imported = run(tools, "--lists", out, "--top", "all", "--format", "csv")
        direct = run(tools, "--imdb", tools["imdb"], "--top", "all", "--format", "csv",
                     *selection)
        assert imported.returncode == 0 and direct.returncode == 0, direct.stderr
        assert direct.stdout == imported.stdout
        assert len(read_csv_with_csv(direct.stdout.decode())) > 4
        # The fixture's malformed lines are skipped, as the import skips them, and said so.
        assert b"title.basics.tsv:11: malformed line (expected 9 fields, found 8), skipped" in \
            direct.stderr
    quiet = run(tools, "--imdb", tools["imdb"], "--quiet")
    assert quiet.returncode == 0 and quiet.stderr == b""


def test_among_ranks_only_the_listed_actors_with_their_scores_in_the_whole_graph(tools, sample,
                                                                                tmp_path):
    everyone = rows_by_measure(read_csv_with_csv(
        run(tools, *sample["files"], "--top", "all", "--format", "csv").stdout.decode()))
    chosen = [row["id"] for row in everyone["closeness"][::97]]
    (tmp_path / "among.txt").write_text("".join(f"{i}\tsomeone\n" for i in chosen))
    among = rows_by_measure(read_csv_with_csv(run(
        tools, *sample["files"], "--among", tmp_path / "among.txt", "--top", "all",
        "--format", "csv").stdout.decode()))
    for measure in ("closeness", "harmonic"):
        expected = [row for row in everyone[measure] if row["id"] in chosen]
        assert [(r["id"], r["score"]) for r in among[measure]] == \
            [(r["id"], r["score"]) for r in expected]


# ---- output, progress, interruption ---------------------------------------------------------

def test_a_failed_run_leaves_the_previous_output_file(tools, sample, tmp_path):
    target = tmp_path / "top.tsv"
    target.write_text("previous\n")
    done = run(tools, "--lists", tmp_path / "nowhere", "--output", target)
    assert done.returncode == 1
    assert target.read_text() == "previous\n"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["top.tsv"]
    unwritable = run(tools, *sample["files"], "--output", tmp_path / "no" / "such" / "dir.tsv")
    assert unwritable.returncode == 1
    assert unwritable.stderr.decode().startswith("actor-rank: ")
    assert "no/such" in unwritable.stderr.decode()


def test_the_progress_bar_is_drawn_on_a_terminal_only_and_not_with_quiet(tools, sample):
    status, shown = run_on_a_terminal([tools["rank"], *sample["files"]], "stderr")
    assert status == 0
    assert "ranking [" in shown and "actors" in shown
    assert shown.endswith("\r\x1b[K")  # erased at the end
    status, shown = run_on_a_terminal([tools["rank"], *sample["files"], "--quiet"], "stderr")
    assert status == 0 and shown == ""
    assert run(tools, *sample["files"]).stderr == b""


def test_ctrl_c_stops_the_ranking_within_a_second_and_writes_nothing(tools, tmp_path):
    lists = tmp_path / "lists"
    subprocess.run([tools["generate"], "--actors", "200000", "--films", "60000", "--lists-dir",
                    lists, "--relations", lists / "Relazioni.txt"], check=True,
                   capture_output=True)
    target = tmp_path / "all.tsv"
    process = subprocess.Popen([tools["rank"], "--lists", lists, "--top", "all", "--threads", "2",
                                "--output", target], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    time.sleep(1.5)  # loaded and ranking
    assert process.poll() is None, process.communicate()
    process.send_signal(signal.SIGINT)
    sent = time.monotonic()
    out, errors = process.communicate(timeout=30)
    assert time.monotonic() - sent < 1.0
    assert process.returncode == 130, errors
    assert out == b"" and errors == b""
    assert sorted(p.name for p in tmp_path.iterdir()) == ["lists"]
