"""The module's top 100 on the Wikipedia lists (../shared/data/wikipedia-movies beside the
repository) against the fixed-path program's result files: the same actors in the same order,
the same names, and values that print as the program prints them."""

import os
import pathlib
import subprocess

import pytest

import actor_centrality as ac
from pytest_support import built

LISTS = ("Attori.txt", "FilmFiltrati.txt", "Relazioni.txt")


def test_top_100_equals_the_programs_result_files(tmp_path):
    data = pathlib.Path(os.environ.get("SHARED_DATA_DIR", ""))
    if not all((data / name).is_file() for name in LISTS):
        pytest.skip(f"the Wikipedia lists are not in {data} (see the README)")
    program = built("PROGRAM")
    # The layout the program reads, relative to its working directory run/.
    (tmp_path / "data" / "data_actor_graph").mkdir(parents=True)
    (tmp_path / "run" / "data").mkdir(parents=True)
    (tmp_path / "run" / "visualization").mkdir()
    for name, where in zip(LISTS, ["data/data_actor_graph", "data/data_actor_graph", "run/data"]):
        (tmp_path / where / name).symlink_to(data / name)
    subprocess.run([program], cwd=tmp_path / "run", check=True, stdout=subprocess.DEVNULL)

    graph = ac.Graph.from_lists(*(data / name for name in LISTS))
    result = ac.rank(graph, k=100)
    for measure, file in [("closeness", "top_actors_c.txt"), ("harmonic", "top_actors_h.txt")]:
        lines = (tmp_path / "run" / "visualization" / file).read_text().splitlines()
        expected = [tuple(line.split("\t")) for line in lines]
        got = [(str(r.id), r.name, "%g" % r.score) for r in result[measure]]
        assert got == expected, measure
