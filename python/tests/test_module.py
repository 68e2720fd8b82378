"""The Python module: its graphs from lists, arrays, edges and NetworkX; its rankings against
NetworkX's closeness_centrality(wf_improved=True) and harmonic_centrality on small graphs, and a
top k against the whole ranking; its records and tables; its errors; the GIL, progress and
Ctrl-C while a ranking runs."""

import errno
import os
import signal
import sys
import threading
import time

import networkx as nx
import numpy as np
import pytest

import actor_centrality as ac
from pytest_support import built


def small_graphs():
    karate = nx.karate_club_graph()
    looped = nx.MultiGraph(karate)
    looped.add_edge(0, 0)
    looped.add_edge(0, 1)  # a second edge between two nodes, and a loop: the same distances
    sparse = nx.gnp_random_graph(80, 0.03, seed=5)  # several components and isolated nodes
    sparse.add_nodes_from([500, 501])
    return {
        "karate club": karate, "karate club with a loop and a double edge": looped,
        "sparse random": sparse, "les miserables (text labels)": nx.les_miserables_graph(),
        "path": nx.path_graph(30), "star": nx.star_graph(10), "cycle": nx.cycle_graph(17),
        "complete": nx.complete_graph(6), "one node": nx.empty_graph(1),
    }


GRAPHS = small_graphs()


@pytest.mark.parametrize("name", GRAPHS)
def test_the_whole_ranking_is_networkxs_closeness_and_harmonic(name):
    graph = GRAPHS[name]
    result = ac.rank(ac.Graph.from_networkx(graph), k=None)
    order = {node: i for i, node in enumerate(graph.nodes)}
    expected = {"closeness": nx.closeness_centrality(graph, wf_improved=True),
                "harmonic": nx.harmonic_centrality(graph)}
    components = {node: len(c) for c in nx.connected_components(graph) for node in c}
    for measure, scores in expected.items():
        records = result[measure]
        assert {r.id for r in records} == set(graph.nodes)
        assert len(records) == graph.number_of_nodes()
        for place, record in enumerate(records, start=1):
            assert record.rank == place and record.measure == measure
            assert record.score == pytest.approx(scores[record.id], rel=1e-12, abs=1e-15)
            assert record.reach == components[record.id]
            assert (record.average_distance is None) == (record.reach == 1)
        # Best first, equal scores in the graph's node order.
        keys = [(-r.score, order[r.id]) for r in records]
        assert keys == sorted(keys)


@pytest.mark.parametrize("name", ["karate club", "sparse random", "star", "cycle"])
@pytest.mark.parametrize("k", [1, 5, 10])
def test_a_top_k_and_its_ties_are_the_head_of_the_whole_ranking(name, k):
    graph = ac.Graph.from_networkx(GRAPHS[name])
    whole = ac.rank(graph, k="all")
    for ties in (False, True):
        top = ac.rank(graph, k=k, ties=ties)
        for measure in ac.MEASURES:
            full = [(r.id, r.score) for r in whole[measure]]
            kth = full[k - 1][1]
            count = k
            while ties and count < len(full) and full[count][1] == kth:
                count += 1
            assert [(r.id, r.score) for r in top[measure]] == full[:count]
            assert [r.tied_with_kth for r in top[measure]] == [s == kth for _, s in full[:count]]


def write_lists(directory):
    (directory / "actors.txt").write_text("1\tAl\n2\tBeth\n3\tCy\n4\tDee\n")
    (directory / "films.txt").write_text("10\tAlpha\n11\tBeta\n")
    (directory / "relations.txt").write_text("10\t1\n10\t2\n11\t2\n11\t3\n")
    return {name: directory / f"{name}.txt" for name in ("actors", "films", "relations")}


def as_rows(result):
    return [(r.measure, r.id, r.name, r.score, r.reach, r.average_distance) for r in
            [record for ranking in result for record in ranking]]


def test_lists_arrays_sequences_and_edges_give_the_same_graph(tmp_path):
    from_lists = ac.Graph.from_lists(**write_lists(tmp_path))
    names = {1: "Al", 2: "Beth", 3: "Cy", 4: "Dee"}
    from_arrays = ac.Graph.from_relations(np.array([10, 10, 11, 11], dtype=np.int64),
                                          np.array([1, 2, 2, 3], dtype=np.int16), names=names)
    from_sequences = ac.Graph.from_relations((10, 10, 11, 11), [1, 2, 2, 3],
                                             names=list(names.items()))
    from_edges = ac.Graph.from_edges([(1, 2), (2, 3)], names=names, nodes=[4])
    expected = as_rows(ac.rank(from_lists, k=None))
    assert from_lists.actor_count == 4 and from_lists.film_count == 2
    for graph in (from_arrays, from_sequences, from_edges):
        assert as_rows(ac.rank(graph, k=None)) == expected
    # Dee plays in no film: alone, scores 0, reach 1, no average distance.
    dee = [r for r in ac.rank(from_lists, k=None).closeness if r.id == 4]
    assert (dee[0].score, dee[0].reach, dee[0].average_distance) == (0.0, 1, None)


def test_imdb_files_give_the_graph_of_their_import(tmp_path):
    importer, fixtures = built("IMDB_IMPORT"), built("IMDB_FIXTURES")
    import subprocess
    subprocess.run([importer, "--imdb-dir", fixtures, "--out", tmp_path], check=True,
                   capture_output=True)
    imported = ac.Graph.from_lists(actors=tmp_path / "Attori.txt",
                                   films=tmp_path / "FilmFiltrati.txt",
                                   relations=tmp_path / "Relazioni.txt")
    direct = ac.Graph.from_imdb(fixtures)
    assert as_rows(ac.rank(direct, k=None)) == as_rows(ac.rank(imported, k=None))
    with_self = ac.Graph.from_imdb(fixtures, with_self=True, types="movie")
    assert with_self.actor_count == direct.actor_count + 1  # Sam Self


def test_records_tables_and_a_list_of_dicts_without_pandas(tmp_path, monkeypatch):
    result = ac.rank(ac.Graph.from_lists(**write_lists(tmp_path)), k=2, measures="harmonic")
    assert result.closeness is None and len(result) == 1
    beth = result.harmonic[0]
    assert (beth.id, beth.name, beth.score, beth.reach, beth.average_distance) == \
        (2, "Beth", 2.0, 3, 1.0)
    pandas = pytest.importorskip("pandas")
    frame = result.to_pandas()
    assert isinstance(frame, pandas.DataFrame)
    assert list(frame.columns) == list(ac.FIELDS)
    assert frame["id"].tolist() == [2, 1]
    monkeypatch.setitem(sys.modules, "pandas", None)  # import pandas now fails
    rows = result.harmonic.to_pandas()
    assert rows == [{"measure": "harmonic", "rank": 1, "id": 2, "name": "Beth", "score": 2.0,
                     "reach": 3, "average_distance": 1.0, "tied_with_kth": False},
                    {"measure": "harmonic", "rank": 2, "id": 1, "name": "Al", "score": 1.5,
                     "reach": 3, "average_distance": 1.5, "tied_with_kth": True}]


def test_among_ranks_the_listed_actors_by_their_scores_in_the_whole_graph():
    graph = ac.Graph.from_networkx(GRAPHS["karate club"])
    whole = ac.rank(graph, k=None)
    chosen = [33, 0, 16, 5]
    among = ac.rank(graph, k=None, among=chosen)
    for measure in ac.MEASURES:
        expected = [(r.id, r.score) for r in whole[measure] if r.id in chosen]
        assert [(r.id, r.score) for r in among[measure]] == expected


def test_errors_raise_value_or_os_errors_with_the_engines_messages(tmp_path):
    paths = write_lists(tmp_path)
    (tmp_path / "bad.txt").write_text("nm0000001\tAl\n")
    with pytest.raises(ValueError) as bad:
        ac.Graph.from_lists(actors=tmp_path / "bad.txt", films=paths["films"],
                            relations=paths["relations"])
    assert str(bad.value).splitlines() == [
        f"{tmp_path}/bad.txt: line 1: no id (a 32-bit integer) before the tab",
        "hint: the lists are tab-separated: id, tab, name"]
    with pytest.raises(FileNotFoundError) as missing:
        ac.Graph.from_lists(actors=tmp_path / "none.txt", films=paths["films"],
                            relations=paths["relations"])
    assert missing.value.errno == errno.ENOENT
    assert "none.txt: cannot open" in str(missing.value)
    with pytest.raises(OSError, match="title.basics"):
        ac.Graph.from_imdb(tmp_path / "nowhere")

    graph = ac.Graph.from_lists(**paths)
    for arguments, message in [({"k": 0}, "k must be"), ({"k": 2.5}, "k must be"),
                               ({"measures": "degree"}, "measures must be"),
                               ({"measures": ()}, "measures must be"),
                               ({"threads": 0}, "threads must be"),
                               ({"among": [1, 99]}, "99 is not an actor"),
                               ({"memory_budget": -1}, "memory_budget")]:
        with pytest.raises(ValueError, match=message):
            ac.rank(graph, **arguments)
    for films, actors, message in [([1, 2], [1], "differ in length"),
                                   ([1], [2**31], "out of range"),
                                   ([1.5], [1], "integers"), ([[1]], [[1]], "one-dimensional")]:
        with pytest.raises(ValueError, match=message):
            ac.Graph.from_relations(films, actors)
    with pytest.raises(ValueError, match="directed"):
        ac.Graph.from_networkx(nx.DiGraph([(1, 2)]))
    with pytest.raises(ValueError, match="pairs"):
        ac.Graph.from_edges([1, 2, 3])


def large_graph(actors=200_000, films=60_000, relations=1_000_000):
    """A random graph whose whole ranking on two threads takes several seconds."""
    generator = np.random.default_rng(7)
    return ac.Graph.from_relations(generator.integers(0, films, relations),
                                   generator.integers(0, actors, relations))


def engine_threads():
    return len(os.listdir("/proc/self/task"))


def test_the_gil_is_released_and_progress_is_called_on_the_calling_thread():
    graph = large_graph(40_000, 12_000, 200_000)
    counted = [0]
    running = threading.Event()

    def count():
        while not running.is_set():
            counted[0] += 1

    counter = threading.Thread(target=count)
    counter.start()
    calls = []
    try:
        start = counted[0]
        result = ac.rank(graph, k=None, threads=2, progress_every=0.05,
                         progress=lambda p: calls.append((threading.get_ident(), p)))
        during = counted[0] - start
    finally:
        running.set()
        counter.join()
    assert during > 10_000  # the counting thread ran while the ranking did
    assert len(result.closeness) == graph.actor_count
    assert calls and all(ident == threading.get_ident() for ident, _ in calls)
    last = calls[-1][1]
    assert isinstance(last, ac.Progress)
    assert last.completed + last.abandoned == last.sources == graph.actor_count


def test_an_exception_in_the_progress_callback_stops_the_ranking():
    graph = large_graph()
    before = engine_threads()

    def fail(progress):
        raise RuntimeError("stop here")

    start = time.monotonic()
    with pytest.raises(RuntimeError, match="stop here"):
        ac.rank(graph, k=None, threads=2, progress=fail, progress_every=0.1)
    assert time.monotonic() - start < 2.0
    assert engine_threads() == before


def test_ctrl_c_stops_a_ranking_within_a_second():
    graph = large_graph()
    before = engine_threads()
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(1.0, interrupt)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            ac.rank(graph, k=None, threads=2)
        stopped = time.monotonic()
    finally:
        timer.cancel()
    assert sent and stopped - sent[0] < 1.0
    assert engine_threads() == before  # the engine's threads have ended
    assert len(ac.rank(ac.Graph.from_networkx(GRAPHS["path"]), k=3).harmonic) == 3
