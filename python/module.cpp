// actor_centrality._native: the engine's graph and ranking call for Python, through pybind11.
// The Python package (actor_centrality/__init__.py) checks the arguments and shapes the results;
// this layer converts and calls.
//
// A ranking runs on a thread of its own while the calling thread, without the GIL, waits for it
// in steps of 50 ms; after each step it takes the GIL to look for a pending signal
// (PyErr_CheckSignals, which runs Python's handlers: Ctrl-C raises KeyboardInterrupt) and to call
// the progress callback with the latest counts. An exception from either sets the engine's cancel
// flag, waits for the ranking to stop (within a second) and propagates. So Python's own threads
// run while a ranking does, and callbacks run on the caller's thread with the GIL held.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "actor_centrality.h"
#include "graph_input.h"
#include "records.h"

namespace py = pybind11;
namespace ac = actor_centrality;

namespace {

constexpr auto kSignalCheckInterval = std::chrono::milliseconds(50);

// Runs `load` and turns a DataError into OSError (a file that cannot be opened or read, with its
// errno) or ValueError (content that cannot be ranked), with the lines of the error.
template <class Load>
ac::Graph Loading(Load load) {
  try {
    return load();
  } catch (const actor_rank::DataError& e) {
    std::string message;
    for (const std::string& line : e.Lines()) message += (message.empty() ? "" : "\n") + line;
    if (e.SystemError() != 0) {
      PyErr_SetObject(PyExc_OSError, py::make_tuple(e.SystemError(), message).ptr());
    } else {
      PyErr_SetString(PyExc_ValueError, message.c_str());
    }
    throw py::error_already_set();
  }
}

py::str Text(std::string_view bytes) {
  // Names are bytes as the lists hold them: bad UTF-8 is shown as U+FFFD rather than refused.
  PyObject* text =
      PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "replace");
  if (text == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

py::list Rows(std::string_view measure, const ac::Ranking& ranking) {
  py::list rows;
  for (const actor_rank::Row& row : actor_rank::RowsOf(measure, ranking)) {
    rows.append(py::make_tuple(row.rank, row.id, Text(row.name), row.score, row.reach,
                               row.average_distance ? py::object(py::float_(*row.average_distance))
                                                    : py::object(py::none()),
                               row.tied_with_kth));
  }
  return rows;
}

// The state shared by the ranking thread and the waiting caller.
struct Run {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  std::optional<ac::Progress> latest;  // the counts not yet handed to the callback
  std::atomic<bool> cancel{false};
  ac::RankResult result;
  std::exception_ptr error;
};

py::dict Rank(const ac::Graph& graph, std::uint64_t k, bool closeness, bool harmonic, bool ties,
              unsigned threads, std::uint64_t memory_budget, std::vector<std::int32_t> among,
              const py::object& progress, double progress_every) {
  ac::RankOptions options;
  options.k = k;
  options.closeness = closeness;
  options.harmonic = harmonic;
  options.include_ties = ties;
  options.threads = threads;
  options.memory_budget = memory_budget;
  options.among = std::move(among);
  Run run;
  options.cancel = &run.cancel;
  if (!progress.is_none()) {
    options.progress_every = std::chrono::milliseconds(static_cast<long>(progress_every * 1000));
    options.progress = [&run](const ac::Progress& counts) {
      {
        const std::lock_guard lock(run.mutex);
        run.latest = counts;
      }
      run.changed.notify_one();
    };
  }

  std::thread ranking([&run, &graph, &options] {
    try {
      run.result = ac::Rank(graph, options);
    } catch (...) {
      run.error = std::current_exception();
    }
    {
      const std::lock_guard lock(run.mutex);
      run.done = true;
    }
    run.changed.notify_one();
  });
  // Whatever leaves this function, the ranking is told to stop and has stopped.
  struct Joined {
    Run& run;
    std::thread& thread;
    ~Joined() {
      run.cancel.store(true);
      const py::gil_scoped_release released;
      thread.join();
    }
  } joined{run, ranking};

  for (bool done = false; !done;) {
    std::optional<ac::Progress> counts;
    {
      const py::gil_scoped_release released;
      std::unique_lock lock(run.mutex);
      run.changed.wait_for(lock, kSignalCheckInterval, [&] { return run.done || run.latest; });
      done = run.done;
      counts.swap(run.latest);
    }
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    if (counts) progress(counts->completed, counts->abandoned, counts->sources);
  }
  if (run.error) std::rethrow_exception(run.error);

  py::dict result;
  if (run.result.closeness) result["closeness"] = Rows("closeness", *run.result.closeness);
  if (run.result.harmonic) result["harmonic"] = Rows("harmonic", *run.result.harmonic);
  py::dict scans;
  for (const auto& [name, list] : {std::pair{"closeness", &run.result.closeness},
                                   std::pair{"harmonic", &run.result.harmonic}}) {
    if (*list) scans[name] = py::make_tuple((*list)->completed, (*list)->abandoned);
  }
  result["scans"] = scans;
  result["seconds"] = std::chrono::duration<double>(run.result.times.scans).count();
  result["threads"] = run.result.threads;
  return result;
}

// numpy's int32 arrays, checked and converted by the package.
using Ids = py::array_t<std::int32_t, py::array::c_style>;

ac::Graph FromRelations(const Ids& film_ids, const Ids& actor_ids,
                        const std::vector<std::pair<std::int32_t, std::string>>& names) {
  std::vector<ac::Graph::Named> named;
  named.reserve(names.size());
  for (const auto& [id, name] : names) named.push_back({id, name});
  const std::span<const std::int32_t> films(film_ids.data(),
                                            static_cast<std::size_t>(film_ids.size()));
  const std::span<const std::int32_t> actors(actor_ids.data(),
                                             static_cast<std::size_t>(actor_ids.size()));
  const py::gil_scoped_release released;
  return ac::Graph::FromRelations(films, actors, named);
}

}  // namespace

PYBIND11_MODULE(_native, module) {
  module.doc() = "The engine of actor_centrality; use the actor_centrality package instead.";
  module.attr("__version__") = ACTOR_CENTRALITY_VERSION;

  py::class_<ac::Graph>(module, "Graph")
      .def_static(
          "from_lists",
          [](const std::string& actors, const std::string& films, const std::string& relations) {
            return Loading([&] {
              const py::gil_scoped_release released;
              return actor_rank::LoadLists({actors, films, relations});
            });
          },
          py::arg("actors"), py::arg("films"), py::arg("relations"))
      .def_static(
          "from_imdb",
          [](const std::string& dir, std::vector<std::string> types,
             std::optional<std::int32_t> min_year, std::optional<std::int32_t> max_year,
             std::optional<std::int32_t> min_votes, bool with_self) {
            imdb::Selection selection{std::move(types), min_year, max_year, min_votes, with_self};
            return Loading([&] {
              const py::gil_scoped_release released;
              return actor_rank::LoadImdb(dir, selection, false, {});
            });
          },
          py::arg("dir"), py::arg("types"), py::arg("min_year"), py::arg("max_year"),
          py::arg("min_votes"), py::arg("with_self"))
      .def_static("from_relations", &FromRelations, py::arg("film_ids"), py::arg("actor_ids"),
                  py::arg("names"))
      .def_property_readonly("actor_count", &ac::Graph::ActorCount)
      .def_property_readonly("film_count", &ac::Graph::FilmCount)
      .def_property_readonly("relation_count", &ac::Graph::RelationCount)
      .def("has_actor", &ac::Graph::HasActor, py::arg("id"))
      .def(
          "actor_name",
          [](const ac::Graph& graph, std::int32_t id) { return Text(graph.ActorName(id)); },
          py::arg("id"));

  module.def("rank", &Rank, py::arg("graph"), py::arg("k"), py::arg("closeness"),
             py::arg("harmonic"), py::arg("ties"), py::arg("threads"), py::arg("memory_budget"),
             py::arg("among"), py::arg("progress"), py::arg("progress_every"));
}
