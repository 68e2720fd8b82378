// actor-centrality-mpi: the program's two rankings split across the ranks of an MPI job, for
// graphs whose rankings outgrow one machine. Launched as `mpirun -np R actor-centrality-mpi` in
// the program's working directory; every rank reads the same fixed paths and loads the whole
// graph. Rank 0 prints what the single-process program prints (every rank prints its own
// progress lines), and rank 0 alone writes the two result files, both or neither, once every
// rank has delivered both of its lists. Before ranking, the ranks compare fingerprints of the
// graph each loaded and stop when they differ.
//
// A host that drops off the network mid-run is left to mpirun: its daemons' connections to it
// carry TCP keepalive probes (oob_tcp_keepalive_*), and when one goes unanswered mpirun names the
// host and ends the job. The ranks set no deadline of their own on the exchange rounds or the
// final gathers: a collective cannot tell them which rank is missing, and the probes cover every
// stage from the start to the end.
#include <fcntl.h>
#include <malloc.h>
#include <mpi.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "core.h"
#include "distributed_ranking.h"
#include "driver.h"
#include "fingerprint.h"
#include "list_loading.h"
#include "listing.h"
#include "output_file.h"
#include "paths.h"
#include "rankings.h"
#include "results.h"

using actor_centrality::GraphFingerprint;
using actor_centrality::ScanTally;

namespace {

constexpr std::string_view kProgram = "actor-centrality-mpi";
constexpr int32_t kMaxThreads = 1024;

constexpr std::string_view kUsage =
    "Usage: mpirun [-np R | --hostfile FILE] actor-centrality-mpi [--threads N] [--statistics]\n"
    "\n"
    "Ranks every actor by closeness and harmonic centrality like actor-centrality, with the\n"
    "sources split across the ranks of the MPI job. Run it in the program's working directory\n"
    "(the same path on every machine); every rank reads the same input files.\n"
    "\n"
    "  --threads N    worker threads per rank (default 12)\n"
    "  --statistics   each rank prints its scan and exchange counts per ranking on standard\n"
    "                 error\n";

struct Options {
  int32_t threads = WORKER_COUNT;
  bool statistics = false;
};

// Parses the command line, which every rank sees the same; rank 0 alone prints the usage or the
// usage error. Returns the exit status when the program is to stop, -1 otherwise.
int ParseOptions(int argc, char** argv, int rank, Options& options) {
  static constexpr tools::CommandOption kOptions[] = {{"threads", true}, {"statistics", false}};
  try {
    const bool go_on = tools::ParseCommandLine(
        argc, argv, "", kOptions, [&](std::string_view name, std::string_view value) {
          if (name == "statistics") {
            options.statistics = true;
            return;
          }
          int32_t threads = 0;
          const auto [end, error] =
              std::from_chars(value.data(), value.data() + value.size(), threads);
          if (error != std::errc() || end != value.data() + value.size() || threads < 1 ||
              threads > kMaxThreads) {
            throw tools::UsageError("--threads needs a whole number from 1 to " +
                                    std::to_string(kMaxThreads) + ", not " + std::string(value));
          }
          options.threads = threads;
        });
    if (!go_on) {
      if (rank == 0) Console::Out().Write(kUsage);
      return 0;
    }
  } catch (const tools::UsageError& error) {
    if (rank == 0) {
      Console::Err().Write(std::string(kProgram) + ": " + error.what() + "\nTry '" +
                           std::string(kProgram) + " --help' for more information.\n");
    }
    return 2;
  }
  return -1;
}

std::string RankName(int rank) { return "rank " + std::to_string(rank); }

// Where this rank runs, for messages: "host H, in DIR".
std::string Whereabouts() {
  char host[MPI_MAX_PROCESSOR_NAME] = {};
  int length = 0;
  MPI_Get_processor_name(host, &length);
  std::error_code ignored;
  return "host " + std::string(host, static_cast<size_t>(length)) + ", in " +
         std::filesystem::current_path(ignored).string();
}

// Why `path` cannot be read, or an empty text when it opens for reading and is not a directory.
std::string UnreadableReason(std::string_view path) {
  const int fd = open(std::string(path).c_str(), O_RDONLY);
  if (fd < 0) return tools::ErrorText(errno);
  struct stat status {};
  const bool directory = fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
  close(fd);
  return directory ? "it is a directory" : "";
}

// Each rank checks that it can read its three input files and says which it cannot; then all
// ranks agree. A single-process run reads a missing file as empty, but here a file missing on
// one machine would silently rank another graph there, so any unreadable input stops the run.
// Returns the lowest rank that cannot read its input, or `ranks` when every rank can.
int FirstRankWithoutInput(int rank, int ranks) {
  int first = ranks;
  for (const std::string_view path : {kActorListPath, kFilmListPath, kRelationListPath}) {
    const std::string reason = UnreadableReason(path);
    if (reason.empty()) continue;
    Console::Err().Write(std::string(kProgram) + ": " + RankName(rank) + " (" + Whereabouts() +
                         ") cannot read " + std::string(path) + ": " + reason + "\n");
    first = rank;
  }
  MPI_Allreduce(MPI_IN_PLACE, &first, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
  return first;
}

// A fingerprint as the messages show it: "A actors, F films, R relations, hash H".
std::string FingerprintText(const GraphFingerprint& f) {
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(f.hash));
  return std::to_string(f.actors) + " actors, " + std::to_string(f.films) + " films, " +
         std::to_string(f.relations) + " relations, hash " + hash;
}

// Every rank fingerprints the graph it loaded and one all-gather hands every rank all of them: a
// copy of the input that is out of date on one machine would otherwise rank another graph there,
// and rank 0 would merge lists of actors it may not even hold. Each rank whose graph differs from
// rank 0's names its host, directory and counts, and rank 0 names those ranks. Returns whether
// every rank holds rank 0's graph, on every rank.
bool SameGraphEverywhere(int rank, int ranks) {
  const GraphFingerprint mine = Fingerprint(A, F);
  const uint64_t words[4] = {mine.actors, mine.films, mine.relations, mine.hash};
  std::vector<uint64_t> all(4 * static_cast<size_t>(ranks));
  MPI_Allgather(words, 4, MPI_UINT64_T, all.data(), 4, MPI_UINT64_T, MPI_COMM_WORLD);
  std::vector<int> differing;
  for (int r = 1; r < ranks; ++r) {
    if (!std::equal(all.begin() + 4 * r, all.begin() + 4 * r + 4, all.begin())) {
      differing.push_back(r);
    }
  }
  if (rank != 0 && std::find(differing.begin(), differing.end(), rank) != differing.end()) {
    const GraphFingerprint first{all[0], all[1], all[2], all[3]};
    Console::Err().Write(std::string(kProgram) + ": " + RankName(rank) + " (" + Whereabouts() +
                         ") loaded another graph than rank 0: " + FingerprintText(mine) +
                         " (rank 0: " + FingerprintText(first) + ")\n");
  }
  if (rank == 0 && !differing.empty()) {
    std::string names;
    for (const int r : differing) names += (names.empty() ? "" : ", ") + std::to_string(r);
    Console::Err().Write(
        std::string(kProgram) + ": stopped: rank" + (differing.size() > 1 ? "s " : " ") + names +
        " loaded another graph than rank 0 (" + Whereabouts() + ", " + FingerprintText(mine) +
        "; each names its own); no result file was replaced\n");
  }
  return differing.empty();
}

// For the tests of a rank that dies or hangs mid-run: ACTOR_CENTRALITY_MPI_TEST_KILL=RANK:STAGE
// makes rank RANK kill itself with SIGKILL, as kill -9 would, and ACTOR_CENTRALITY_MPI_TEST_STALL=
// RANK:STAGE makes it sleep until a signal ends it, as a hung machine would, at STAGE: "loaded"
// once the graph is loaded, "closeness" once it has delivered its closeness list.
void FaultForTest(int rank, std::string_view stage) {
  const std::string here = std::to_string(rank) + ":" + std::string(stage);
  const char* kill = std::getenv("ACTOR_CENTRALITY_MPI_TEST_KILL");
  if (kill != nullptr && kill == here) raise(SIGKILL);
  const char* stall = std::getenv("ACTOR_CENTRALITY_MPI_TEST_STALL");
  if (stall != nullptr && stall == here) {
    for (;;) pause();
  }
}

// mpirun notices a host cut off from the network only through the TCP keepalive probes of its
// daemons' connections, after 300 s of silence and 9 probes 20 s apart unless told otherwise:
// when the ranks span several hosts and the launch did not set the probes (mpirun hands its
// --mca settings to the ranks as OMPI_MCA_* variables), rank 0 says how to bound that wait.
void WarnIfSlowToNoticeCutHosts(int rank, int ranks) {
  char host[MPI_MAX_PROCESSOR_NAME] = {};
  int length = 0;
  MPI_Get_processor_name(host, &length);
  std::vector<char> all(rank == 0 ? sizeof host * static_cast<size_t>(ranks) : 0);
  MPI_Gather(host, sizeof host, MPI_CHAR, all.data(), sizeof host, MPI_CHAR, 0, MPI_COMM_WORLD);
  if (rank != 0 || std::getenv("OMPI_MCA_oob_tcp_keepalive_time") != nullptr) return;
  int hosts = 0;
  for (int r = 0; r < ranks; ++r) {
    const std::string_view name(all.data() + sizeof host * r);
    bool seen = false;
    for (int before = 0; before < r && !seen; ++before) {
      seen = name == std::string_view(all.data() + sizeof host * before);
    }
    hosts += seen ? 0 : 1;
  }
  if (hosts < 2) return;
  Console::Err().Write(std::string(kProgram) + ": the ranks run on " + std::to_string(hosts) +
                       " hosts, and mpirun notices a host cut off from the network only after 8 "
                       "minutes; --mca oob_tcp_keepalive_time 10 --mca oob_tcp_keepalive_intvl 5 "
                       "--mca oob_tcp_keepalive_probes 4 bring that to 30 s\n");
}

// mpirun binds each rank to one core by default when it starts two ranks or fewer, and then all
// of a rank's workers share that core: say so, since the run is correct but many times slower.
void WarnIfBound(int rank, int32_t threads) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  const int cpus = CPU_COUNT(&allowed);
  if (cpus >= threads) return;
  Console::Err().Write(std::string(kProgram) + ": " + RankName(rank) + " may use " +
                       std::to_string(cpus) + " CPU(s) for " + std::to_string(threads) +
                       " worker threads; mpirun binds ranks to cores unless told otherwise "
                       "(--bind-to none, or --map-by slot:PE=" +
                       std::to_string(threads) + ")\n");
}

// Replaces both result files, or neither: each is written under a temporary name beside its
// target and both are renamed into place together. Like the single-process program, this never
// creates visualization/. Returns false, having said why on `errors`, when they were not replaced.
bool PlaceResultFiles(const ActorTable& actors, const RankingList& closeness_list,
                      const RankingList& harmonic_list, Console& errors) {
  const std::string_view paths[2] = {kClosenessResultPath, kHarmonicResultPath};
  const std::filesystem::path directory = std::filesystem::path(paths[0]).parent_path();
  struct stat status {};
  const int error = stat(directory.c_str(), &status) != 0 ? errno
                    : S_ISDIR(status.st_mode)             ? 0
                                                          : ENOTDIR;
  if (error != 0) {
    for (const std::string_view path : paths) {
      errors.Write("Could not write " + std::string(path) + ": " + std::strerror(error) + "\n");
    }
    return false;
  }
  try {
    tools::OutputFile closeness_file{std::filesystem::path(paths[0])};
    tools::OutputFile harmonic_file{std::filesystem::path(paths[1])};
    const std::pair<tools::OutputFile*, const RankingList*> files[2] = {
        {&closeness_file, &closeness_list}, {&harmonic_file, &harmonic_list}};
    for (const auto& [file, list] : files) {
      std::string text;
      for (const ScoredActor& entry : *list) {
        AppendResultLine(text, file == &closeness_file ? Measure::kCloseness : Measure::kHarmonic,
                         entry, actors);
      }
      file->Write(text);
      file->Close();
    }
    tools::OutputFile* const together[2] = {&closeness_file, &harmonic_file};
    tools::OutputFile::PlaceTogether(together);
  } catch (const std::exception& failure) {
    errors.Write(std::string(kProgram) + ": " + failure.what() + "\n");
    return false;
  }
  return true;
}

// This rank's counts of one ranking, on standard error: its scans, the exchange (the rounds and
// bytes of the shared best-scores reduction, which serves both rankings, plus the bytes of this
// ranking's list) and the seconds from the start of the pass until the ranking's list was
// delivered.
void PrintStatistics(Measure measure, int rank, const ScanTally& scans,
                     const ExchangeTally& exchange, std::chrono::steady_clock::time_point start) {
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  std::string line = RankName(rank);
  line += measure == Measure::kCloseness ? " closeness" : " harmonic";
  const std::pair<std::string_view, uint64_t> counts[] = {{": scans completed ", scans.completed},
                                                          {", abandoned ", scans.abandoned},
                                                          {"; k-th score rounds ", exchange.rounds},
                                                          {", bytes sent ", exchange.bytes_sent}};
  AppendCounts(line, counts);
  line += "; seconds ";
  AppendGeneral(line, seconds.count());
  line += '\n';
  Console::Err().Write(line);
}

int RunRanks(const Options& options) {
  int rank = 0;
  int ranks = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  WarnIfBound(rank, options.threads);
  WarnIfSlowToNoticeCutHosts(rank, ranks);
  if (const int missing = FirstRankWithoutInput(rank, ranks); missing < ranks) {
    if (rank == 0) {
      Console::Err().Write(std::string(kProgram) + ": stopped: " + RankName(missing) +
                           " cannot read its input (each rank names what it cannot read); no "
                           "result file was replaced\n");
    }
    return 1;
  }

  // Every rank loads the whole graph; only rank 0 reports bad lines, which every rank meets alike.
  Console discard(open("/dev/null", O_WRONLY | O_CLOEXEC));
  Console& loading = rank == 0 ? Console::Out() : discard;
  DataRead(loading);
  BuildGraph(loading);
  if (!SameGraphEverywhere(rank, ranks)) return 1;
  if (rank == 0) {
    PrintCounts(F, A, Console::Out());
    PrintGraph(LISTING_COUNT);
    PrintBanner(Console::Out());
  }
  // The lists as ids were for the fingerprint and the listing: the rankings walk dense positions.
  A.ReleaseIdLists();
  F.ReleaseIdLists();
  malloc_trim(0);  // as in the single-process program: loading's freed buffers back to the system
  FaultForTest(rank, "loaded");

  // One pass of scans serves both rankings. The closeness lines are printed as they come; the
  // harmonic lines wait in memory until the closeness ranking is over, so that rank 0 prints what
  // the single-process program prints.
  const auto start = std::chrono::steady_clock::now();
  ExchangeTally shared;
  const RankingPass local = ScanAcrossRanks(A, F, MAX_ACTOR_ID, TOP_K, options.threads,
                                            MPI_COMM_WORLD, Console::Out(), shared);
  ExchangeTally exchange = shared;
  const RankingList closeness_list =
      GatherRanking(Measure::kCloseness, local.closeness, TOP_K, MPI_COMM_WORLD, exchange);
  if (options.statistics) {
    PrintStatistics(Measure::kCloseness, rank, local.tallies[0], exchange, start);
  }
  FaultForTest(rank, "closeness");
  PrintHarmonicLines(local, Console::Out());
  exchange = shared;
  const RankingList harmonic_list =
      GatherRanking(Measure::kHarmonic, local.harmonic, TOP_K, MPI_COMM_WORLD, exchange);
  if (options.statistics) {
    PrintStatistics(Measure::kHarmonic, rank, local.tallies[1], exchange, start);
  }
  if (rank != 0) return 0;
  // Rank 0 holds both merged lists, so every rank has delivered both of its own: a rank that died
  // before would have ended the job before this point.
  const bool placed = PlaceResultFiles(A, closeness_list, harmonic_list, Console::Err());
  PrintRankingTable(A, closeness_list, harmonic_list, Console::Out());
  return placed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int provided = MPI_THREAD_SINGLE;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  if (provided < MPI_THREAD_FUNNELED) {
    Console::Err().Write(std::string(kProgram) + ": the MPI library does not support threads\n");
    MPI_Abort(MPI_COMM_WORLD, 1);
  }
  Options options;
  int status = ParseOptions(argc, argv, rank, options);
  if (status < 0) status = RunRanks(options);
  MPI_Finalize();
  return status;
}
