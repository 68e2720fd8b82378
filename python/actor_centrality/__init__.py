"""Exact closeness and harmonic centrality of the actors of a film graph, the best k of each.

Two actors are adjacent when they play in the same film. For an actor that reaches r actors
(itself included) at distances summing to S, in a graph of N actors, closeness is
(r - 1)**2 / ((N - 1) * S), 0 when it reaches nobody (NetworkX's closeness_centrality with
wf_improved=True), and harmonic centrality is the sum of 1 / d over the others it reaches
(NetworkX's harmonic_centrality). Every score is exact; equal scores are ordered by id, lower
first.

    import actor_centrality as ac
    graph = ac.Graph.from_lists(actors="Attori.txt", films="FilmFiltrati.txt",
                                relations="Relazioni.txt")
    result = ac.rank(graph, k=10)
    print(result.closeness.to_pandas())

A graph comes from the three tab-separated lists (Graph.from_lists), IMDb's dataset files
(Graph.from_imdb), film/actor id pairs (Graph.from_relations), any unweighted undirected graph as
an edge list (Graph.from_edges: each edge a film of its two actors) or a NetworkX graph
(Graph.from_networkx). rank() releases the GIL while it runs, and Ctrl-C stops it within a
second with KeyboardInterrupt. Input that cannot be read raises OSError (a file that cannot be
opened) or ValueError (content that cannot be ranked), with the messages of actor-rank.
"""

from __future__ import annotations

import collections
import dataclasses
import math
import numbers
import os
from typing import Any, Callable, Iterable, Mapping, Optional, Sequence, Union

from . import _native

__version__ = _native.__version__

__all__ = ["Graph", "Progress", "Ranking", "Record", "Result", "rank", "__version__"]

MEASURES = ("closeness", "harmonic")
_INT32 = (-(2**31), 2**31 - 1)

# What the progress callback is given: scans completed and abandoned so far, and the scans to
# decide in all.
Progress = collections.namedtuple("Progress", ["completed", "abandoned", "sources"])


@dataclasses.dataclass(frozen=True)
class Record:
    """One ranked actor, with the fields of actor-rank's rows."""

    measure: str
    rank: int  # 1-based place in the ranking
    id: Any  # the actor id (for a NetworkX graph, the node)
    name: str
    score: float
    reach: int  # actors reached, itself included
    average_distance: Optional[float]  # to the others reached; None when it reaches nobody
    tied_with_kth: bool  # its score equals the k-th score


FIELDS = tuple(field.name for field in dataclasses.fields(Record))


def _table(records: Sequence[Record]):
    rows = [dataclasses.asdict(record) for record in records]
    try:
        import pandas
    except ImportError:
        return rows
    return pandas.DataFrame(rows, columns=list(FIELDS))


class Ranking(list):
    """The records of one measure, best first; `completed` and `abandoned` count its scans."""

    def __init__(self, measure: str, records: Iterable[Record], completed: int, abandoned: int):
        super().__init__(records)
        self.measure = measure
        self.completed = completed
        self.abandoned = abandoned

    def to_pandas(self):
        """A pandas DataFrame of the records, or a list of dicts when pandas is not installed."""
        return _table(self)


class Result:
    """The rankings of a rank() call, by measure: result.closeness, result["harmonic"]."""

    def __init__(self, rankings: Mapping[str, Ranking], seconds: float, threads: int):
        self._rankings = dict(rankings)
        self.seconds = seconds  # the ranking's own time, preparation included
        self.threads = threads

    @property
    def closeness(self) -> Optional[Ranking]:
        return self._rankings.get("closeness")

    @property
    def harmonic(self) -> Optional[Ranking]:
        return self._rankings.get("harmonic")

    def __getitem__(self, measure: str) -> Ranking:
        return self._rankings[measure]

    def __iter__(self):
        return iter(self._rankings.values())

    def __len__(self):
        return len(self._rankings)

    def __repr__(self):
        parts = ", ".join(f"{m}: {len(r)} records" for m, r in self._rankings.items())
        return f"<actor_centrality.Result {parts}>"

    def to_pandas(self):
        """Every ranking's records in one table (closeness first), with their measure column."""
        return _table([record for ranking in self for record in ranking])


def _int32_array(values, what: str):
    import numpy

    array = numpy.asarray(values)
    if array.size == 0:
        return numpy.zeros(0, dtype=numpy.int32)
    if array.ndim != 1:
        raise ValueError(f"{what} must be one-dimensional, not of shape {array.shape}")
    if not numpy.issubdtype(array.dtype, numpy.integer):
        raise ValueError(f"{what} must hold integers, not {array.dtype}")
    low, high = int(array.min()), int(array.max())
    if low < _INT32[0] or high > _INT32[1]:
        bad = low if low < _INT32[0] else high
        raise ValueError(f"{what} must be 32-bit signed integers: {bad} is out of range")
    return numpy.ascontiguousarray(array, dtype=numpy.int32)


def _names(names, what: str):
    if names is None:
        return []
    items = names.items() if hasattr(names, "items") else names
    named = []
    for actor, name in items:
        if not isinstance(actor, numbers.Integral) or not _INT32[0] <= actor <= _INT32[1]:
            raise ValueError(f"{what}: {actor!r} is not a 32-bit actor id")
        named.append((int(actor), str(name)))
    return named


class Graph:
    """The bipartite graph of actors and films that rank() ranks. Build one with a from_* method."""

    def __init__(self, native: _native.Graph, labels: Optional[Sequence[Any]] = None):
        self._native = native
        self._labels = labels  # node labels by id, for a graph of a NetworkX graph's nodes
        if labels is not None:
            self._ids = {label: i for i, label in enumerate(labels)}

    @classmethod
    def from_lists(cls, actors: Union[str, os.PathLike], films: Union[str, os.PathLike],
                   relations: Union[str, os.PathLike]) -> "Graph":
        """The three tab-separated lists: "id TAB name", "id TAB title", "film id TAB actor id".

        Each may be gzip or plain. A line that cannot be read, a list without tabs and relations
        of which none names a listed film and actor raise ValueError; a file that cannot be
        opened raises OSError.
        """
        return cls(_native.Graph.from_lists(os.fspath(actors), os.fspath(films),
                                            os.fspath(relations)))

    @classmethod
    def from_imdb(cls, directory: Union[str, os.PathLike], *, types: Sequence[str] = ("movie",),
                  min_year: Optional[int] = None, max_year: Optional[int] = None,
                  min_votes: Optional[int] = None, with_self: bool = False) -> "Graph":
        """IMDb's name.basics, title.basics and title.principals (.tsv.gz or .tsv) in a folder.

        What is kept is what imdb-import keeps: titles of the given types (never adult ones) in
        the start-year range, with min_votes in title.ratings; cast entries credited as actor or
        actress (and self, with with_self). Ids are the numbers of the nm… identifiers.
        """
        if isinstance(types, str):
            types = [types]
        return cls(_native.Graph.from_imdb(os.fspath(directory), list(types), min_year, max_year,
                                           min_votes, with_self))

    @classmethod
    def from_relations(cls, film_ids, actor_ids, names=None) -> "Graph":
        """film_ids[i] casts actor_ids[i] (NumPy arrays or sequences of 32-bit integers).

        names, optional, maps actor ids to names (a dict, or (id, name) pairs); actors named
        there but cast in no film are in the graph, alone.
        """
        films = _int32_array(film_ids, "film_ids")
        actors = _int32_array(actor_ids, "actor_ids")
        if films.shape != actors.shape:
            raise ValueError(f"film_ids and actor_ids differ in length: {films.size} and "
                             f"{actors.size}")
        return cls(_native.Graph.from_relations(films, actors, _names(names, "names")))

    @classmethod
    def from_edges(cls, edges, names=None, nodes=None) -> "Graph":
        """Any unweighted undirected graph, given as its edges (pairs of 32-bit node ids).

        Each edge becomes a film of its two actors, so that two nodes are adjacent exactly when
        an edge joins them and the ranking's distances are the graph's. nodes, optional, adds
        nodes without edges; names maps node ids to names.
        """
        import numpy

        pairs = numpy.asarray(edges)
        if pairs.size == 0:
            pairs = numpy.zeros((0, 2), dtype=numpy.int32)
        if pairs.ndim != 2 or pairs.shape[1] != 2:
            raise ValueError(f"edges must be pairs of node ids, not of shape {pairs.shape}")
        left = _int32_array(pairs[:, 0], "edges")
        right = _int32_array(pairs[:, 1], "edges")
        films = numpy.repeat(numpy.arange(len(left), dtype=numpy.int64), 2)
        if len(left) > _INT32[1]:
            raise ValueError("too many edges: at most 2**31 - 1")
        actors = numpy.empty(2 * len(left), dtype=numpy.int32)
        actors[0::2] = left
        actors[1::2] = right
        named = dict(_names(names, "names"))
        for node in _int32_array([] if nodes is None else list(nodes), "nodes"):
            named.setdefault(int(node), "")
        return cls(_native.Graph.from_relations(films.astype(numpy.int32), actors,
                                                list(named.items())))

    @classmethod
    def from_networkx(cls, graph) -> "Graph":
        """A NetworkX graph (undirected; weights are not used). Records give its nodes as ids.

        Names are the nodes' "name" attribute where they have one, else the node as text.
        """
        if graph.is_directed():
            raise ValueError("the graph is directed: closeness and harmonic centrality are ranked "
                             "on undirected graphs (graph.to_undirected() makes one)")
        labels = list(graph.nodes)
        ids = {label: i for i, label in enumerate(labels)}
        edges = [(ids[u], ids[v]) for u, v in graph.edges()]
        names = {ids[label]: str(data.get("name", label)) for label, data in graph.nodes(data=True)}
        native = cls.from_edges(edges, names=names, nodes=range(len(labels)))._native
        return cls(native, labels)

    @property
    def actor_count(self) -> int:
        return self._native.actor_count

    @property
    def film_count(self) -> int:
        return self._native.film_count

    @property
    def relation_count(self) -> int:
        return self._native.relation_count

    def __repr__(self):
        return (f"<actor_centrality.Graph {self.actor_count} actors, {self.film_count} films, "
                f"{self.relation_count} relations>")

    def _id_of(self, actor) -> int:
        if self._labels is not None:
            if actor not in self._ids:
                raise ValueError(f"among: {actor!r} is not a node of the graph")
            return self._ids[actor]
        if not isinstance(actor, numbers.Integral) or not self._native.has_actor(int(actor)):
            raise ValueError(f"among: {actor!r} is not an actor of the graph")
        return int(actor)

    def _label(self, actor_id: int):
        return actor_id if self._labels is None else self._labels[actor_id]


def rank(graph: Graph, k: Optional[Union[int, str]] = 100,
         measures: Union[str, Sequence[str]] = MEASURES, threads: Optional[int] = None,
         progress: Optional[Callable[[Progress], Any]] = None, *, ties: bool = False,
         among: Optional[Iterable[Any]] = None, memory_budget: Optional[int] = None,
         progress_every: float = 0.25) -> Result:
    """Ranks the actors of `graph` and returns the best k of each measure, exact.

    k: how many to keep (None or "all": every actor); measures: "closeness", "harmonic" or both,
    ranked in one pass; threads: worker threads (None: one per processor); progress: called on
    this thread about every progress_every seconds with a Progress; ties: also return the actors
    beyond the k-th whose score equals the k-th score; among: rank only these actors (their
    scores are still over the whole graph); memory_budget: bytes the scans may take.
    """
    if not isinstance(graph, Graph):
        raise TypeError(f"graph must be an actor_centrality.Graph, not {type(graph).__name__}")
    if k is None or k == "all":
        k = 0
    elif isinstance(k, bool) or not isinstance(k, numbers.Integral) or k < 1:
        raise ValueError(f"k must be a whole number from 1, or None or 'all' for all, not {k!r}")
    if isinstance(measures, str):
        measures = (measures,)
    measures = tuple(measures)
    unknown = [m for m in measures if m not in MEASURES]
    if unknown or not measures:
        raise ValueError(f"measures must be 'closeness', 'harmonic' or both, not {measures!r}")
    if threads is not None and (not isinstance(threads, numbers.Integral) or threads < 1):
        raise ValueError(f"threads must be a whole number from 1, or None, not {threads!r}")
    if memory_budget is not None and (not isinstance(memory_budget, numbers.Integral)
                                      or memory_budget < 1):
        raise ValueError(f"memory_budget must be a number of bytes, not {memory_budget!r}")
    if not (isinstance(progress_every, numbers.Real) and math.isfinite(progress_every)
            and progress_every > 0):
        raise ValueError(f"progress_every must be a number of seconds, not {progress_every!r}")
    candidates = sorted({graph._id_of(actor) for actor in among}) if among is not None else []
    if among is not None and not candidates:
        raise ValueError("among is empty: name at least one actor")

    callback = None
    if progress is not None:
        def callback(completed, abandoned, sources):
            progress(Progress(completed, abandoned, sources))

    found = _native.rank(graph._native, int(k), "closeness" in measures, "harmonic" in measures,
                         bool(ties), int(threads or 0), int(memory_budget or 0), candidates,
                         callback, float(progress_every))
    rankings = {}
    for measure in MEASURES:
        if measure not in found:
            continue
        completed, abandoned = found["scans"][measure]
        records = (Record(measure, place, graph._label(actor), name, score, reach, distance, tied)
                   for place, actor, name, score, reach, distance, tied in found[measure])
        rankings[measure] = Ranking(measure, records, completed, abandoned)
    return Result(rankings, found["seconds"], found["threads"])
