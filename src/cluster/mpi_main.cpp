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
    "Usage: mpirun [-np R | --hostfile FILE] actor-centrality-mpi [--threads N]\n"
    "         [--top K] [--statistics]\n"
    "\n"
    "Ranks every actor by closeness and harmonic centrality like actor-centrality,\n"
    "with the sources split across the ranks of the MPI job. Run it in the program's\n"
    "working directory (the same path on every machine); every rank reads the same\n"
    "input files.\n"
    "\n"
    "  --threads N    worker threads per rank (default 12)\n"
    "  --top K        keep the best K of each ranking (default 100, at most 1000000;\n"
    "                 every rank must be given the same K)\n"
    "  --statistics   each rank prints its scan and exchange counts per ranking on\n"
    "                 standard error\n";

// How the program is run in the repository, for the hint of a run in the wrong directory.
constexpr std::string_view kHowToRun =
    "actor-centrality-mpi: the paths are relative to each rank's working directory; in the\n"
    "repository, run it from run/ (make run-mpi does it on this machine):\n"
    "  cd run && mpirun --allow-run-as-root -np 4 --bind-to none \\\n"
    "    ../build/actor-centrality-mpi --threads 3\n";

// The largest --top: the ranks' exchange carries 4k + 1 doubles a round.
constexpr int64_t kMaxTop = 1'000'000;

struct Options {
  int32_t threads = WORKER_COUNT;
  int64_t top = static_cast<int64_t>(TOP_K);
  bool statistics = false;
};

// `value` as a whole number from 1 to `most`, or a usage error naming `option`.
int64_t WholeNumber(std::string_view option, std::string_view value, int64_t most) {
  int64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size() || number < 1 || number > most) {
    throw tools::UsageError("--" + std::string(option) + " needs a whole number from 1 to " +
                            std::to_string(most) + ", not " + std::string(value));
  }
  return number;
}

// What a rank's command line says: go on (status -1), or stop with `status` after `text` is
// printed: the usage on standard output (status 0), or the usage error on standard error (2).
struct OptionOutcome {
  int status = -1;
  std::string text;
};

// Parses this rank's command line; prints nothing, since the ranks agree first on who does.
OptionOutcome ParseOptions(int argc, char** argv, Options& options) {
  static constexpr tools::CommandOption kOptions[] = {
      {"threads", true}, {"top", true}, {"statistics", false}};
  try {
    const bool go_on = tools::ParseCommandLine(
        argc, argv, "", kOptions, [&](std::string_view name, std::string_view value) {
          if (name == "statistics") {
            options.statistics = true;
          } else if (name == "top") {
            options.top = WholeNumber(name, value, kMaxTop);
          } else {
            options.threads = static_cast<int32_t>(WholeNumber(name, value, kMaxThreads));
          }
        });
    if (!go_on) return {0, std::string(kUsage)};
  } catch (const tools::UsageError& error) {
    return {2, error.what()};
  }
  return {};
}

std::string RankName(int rank) { return "rank " + std::to_string(rank); }

// This rank's host, as MPI names it.
std::string HostName() {
  char host[MPI_MAX_PROCESSOR_NAME] = {};
  int length = 0;
  MPI_Get_processor_name(host, &length);
  return std::string(host, static_cast<size_t>(length));
}

// Where this rank runs, for messages: "host H, in DIR".
std::string Whereabouts() {
  std::error_code ignored;
  return "host " + HostName() + ", in " + std::filesystem::current_path(ignored).string();
}

// Every rank parses its own command line (a launch of several programs, `A : B`, gives each rank
// its own), and the ranks agree on it before any other exchange: a rank that stopped alone would
// leave the others waiting in a collective forever. When any rank is to stop, all stop with the
// status of the first rank with a usage error, or else of the first with --help, and that rank
// alone prints its text, naming itself when it is not rank 0. Returns that status, or -1 when
// every rank goes on. Collective.
int AgreeOnOptions(int rank, int ranks, const OptionOutcome& mine) {
  std::vector<int> statuses(static_cast<size_t>(ranks));
  MPI_Allgather(&mine.status, 1, MPI_INT, statuses.data(), 1, MPI_INT, MPI_COMM_WORLD);
  const auto first = std::max_element(statuses.begin(), statuses.end());
  if (*first < 0) return -1;
  if (first - statuses.begin() == rank) {
    if (mine.status == 0) {
      Console::Out().Write(mine.text);
    } else {
      const std::string who = rank == 0 ? "" : RankName(rank) + " (host " + HostName() + "): ";
      Console::Err().Write(std::string(kProgram) + ": " + who + mine.text + "\nTry '" +
                           std::string(kProgram) + " --help' for more information.\n");
    }
  }
  return *first;
}

// The ranks' exchange needs the same k on every rank: -1 when they agree, else 2 after rank 0
// says so. Collective.
int AgreeOnTop(int rank, int64_t top) {
  const int64_t mine[2] = {top, -top};
  int64_t extremes[2] = {0, 0};  // the largest k, and minus the smallest
  MPI_Allreduce(mine, extremes, 2, MPI_INT64_T, MPI_MAX, MPI_COMM_WORLD);
  if (extremes[0] == -extremes[1]) return -1;
  if (rank == 0) {
    Console::Err().Write(std::string(kProgram) + ": the ranks were given different --top (from " +
                         std::to_string(-extremes[1]) + " to " + std::to_string(extremes[0]) +
                         "); give every rank the same\n");
  }
  return 2;
}

// Every rank's host name, in rank order, on every rank. Collective.
std::vector<std::string> HostNames(int ranks) {
  char host[MPI_MAX_PROCESSOR_NAME] = {};
  const std::string mine = HostName();
  mine.copy(host, sizeof host - 1);
  std::vector<char> all(sizeof host * static_cast<size_t>(ranks));
  MPI_Allgather(host, sizeof host, MPI_CHAR, all.data(), sizeof host, MPI_CHAR, MPI_COMM_WORLD);
  std::vector<std::string> names;
  for (int r = 0; r < ranks; ++r) names.emplace_back(all.data() + sizeof host * r);
  return names;
}

// "rank R (host H)", for a message about another rank than the one that prints it.
std::string RankOnHost(int rank, const std::vector<std::string>& hosts) {
  return RankName(rank) + " (host " + hosts[static_cast<size_t>(rank)] + ")";
}

// Why `path` cannot be read, or an empty text when it opens for reading and is a regular file.
// The open does not wait: a FIFO without a writer would otherwise hold this rank here forever
// (and one with a writer would hand each rank on its machine a part of the list).
std::string UnreadableReason(std::string_view path) {
  const int fd = open(std::string(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return tools::ErrorText(errno);
  struct stat status {};
  const int error = fstat(fd, &status) == 0 ? 0 : errno;
  close(fd);
  if (error != 0) return tools::ErrorText(error);
  if (S_ISDIR(status.st_mode)) return "it is a directory";
  return S_ISREG(status.st_mode) ? "" : "it is not a regular file";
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
bool SameGraphEverywhere(int rank, int ranks, const std::vector<std::string>& hosts) {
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
                         ") loaded another graph than " + RankOnHost(0, hosts) + ": " +
                         FingerprintText(mine) + " (rank 0: " + FingerprintText(first) + ")\n");
  }
  if (rank == 0 && !differing.empty()) {
    std::string names;
    for (const int r : differing) {
      names += (names.empty() ? "" : ", ") + std::to_string(r) + " (host " +
               hosts[static_cast<size_t>(r)] + ")";
    }
    Console::Err().Write(
        std::string(kProgram) + ": stopped: rank" + (differing.size() > 1 ? "s " : " ") + names +
        " loaded another graph than rank 0 (" + Whereabouts() + ": " + FingerprintText(mine) +
        "; each names its own); no result file was replaced\n");
  }
  return differing.empty();
}

// For the tests of a rank that dies or hangs mid-run: ACTOR_CENTRALITY_MPI_TEST_KILL=RANK:STAGE
// makes rank RANK kill itself with SIGKILL, as kill -9 would, and ACTOR_CENTRALITY_MPI_TEST_STALL=
// RANK:STAGE makes it sleep until a signal ends it, as a hung machine would (RANK:STAGE:SECONDS for
// that many seconds, as a slow one would), at STAGE: "loaded" once the graph is loaded,
// "closeness" once it has delivered its closeness list.
void FaultForTest(int rank, std::string_view stage) {
  const std::string here = std::to_string(rank) + ":" + std::string(stage);
  const char* kill = std::getenv("ACTOR_CENTRALITY_MPI_TEST_KILL");
  if (kill != nullptr && kill == here) raise(SIGKILL);
  const char* stall = std::getenv("ACTOR_CENTRALITY_MPI_TEST_STALL");
  if (stall != nullptr && stall == here) {
    for (;;) pause();
  }
  if (stall != nullptr && std::string_view(stall).starts_with(here + ":")) {
    sleep(static_cast<unsigned>(std::atoi(stall + here.size() + 1)));
  }
}

// mpirun notices a host cut off from the network only through the TCP keepalive probes of its
// daemons' connections, after 300 s of silence and 9 probes 20 s apart unless told otherwise:
// when the ranks span several hosts and the launch did not set the probes (mpirun hands its
// --mca settings to the ranks as OMPI_MCA_* variables), rank 0 says how to bound that wait.
void WarnIfSlowToNoticeCutHosts(int rank, std::vector<std::string> hosts) {
  if (rank != 0 || std::getenv("OMPI_MCA_oob_tcp_keepalive_time") != nullptr) return;
  std::sort(hosts.begin(), hosts.end());
  const auto count = std::unique(hosts.begin(), hosts.end()) - hosts.begin();
  if (count < 2) return;
  Console::Err().Write(std::string(kProgram) + ": the ranks run on " + std::to_string(count) +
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

// Replaces both result files, or neither, as the program does. Returns false, having said why on
// `errors`, when they were not replaced.
bool PlaceResultFiles(const ActorTable& actors, const RankingList& closeness_list,
                      const RankingList& harmonic_list, Console& errors) {
  ResultFiles together(errors);
  together.Write(Measure::kCloseness, closeness_list, actors, std::string(kClosenessResultPath));
  together.Write(Measure::kHarmonic, harmonic_list, actors, std::string(kHarmonicResultPath));
  return together.Place();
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
  const std::vector<std::string> hosts = HostNames(ranks);
  WarnIfSlowToNoticeCutHosts(rank, hosts);
  if (const int missing = FirstRankWithoutInput(rank, ranks); missing < ranks) {
    if (rank == 0) {
      Console::Err().Write(std::string(kProgram) + ": stopped: " + RankOnHost(missing, hosts) +
                           " cannot read its input (each rank names what it cannot read); no "
                           "result file was replaced\n" +
                           std::string(kHowToRun));
    }
    return 1;
  }

  // Every rank loads the whole graph; only rank 0 reports bad lines, which every rank meets alike.
  Console discard(open("/dev/null", O_WRONLY | O_CLOEXEC));
  Console& loading = rank == 0 ? Console::Out() : discard;
  DataRead(loading);
  BuildGraph(loading);
  if (!SameGraphEverywhere(rank, ranks, hosts)) return 1;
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
  const auto top = static_cast<uint64_t>(options.top);
  ExchangeTally shared;
  const RankingPass local = ScanAcrossRanks(A, F, MAX_ACTOR_ID, top, options.threads,
                                            MPI_COMM_WORLD, Console::Out(), shared);
  ExchangeTally exchange = shared;
  const RankingList closeness_list =
      GatherRanking(Measure::kCloseness, local.closeness, top, MPI_COMM_WORLD, exchange);
  if (options.statistics) {
    PrintStatistics(Measure::kCloseness, rank, local.tallies[0], exchange, start);
  }
  FaultForTest(rank, "closeness");
  PrintHarmonicLines(local, Console::Out());
  exchange = shared;
  const RankingList harmonic_list =
      GatherRanking(Measure::kHarmonic, local.harmonic, top, MPI_COMM_WORLD, exchange);
  if (options.statistics) {
    PrintStatistics(Measure::kHarmonic, rank, local.tallies[1], exchange, start);
  }
  if (rank != 0) return 0;
  // Rank 0 holds both merged lists, so every rank has delivered both of its own: a rank that died
  // before would have ended the job before this point.
  const bool placed = PlaceResultFiles(A, closeness_list, harmonic_list, Console::Err());
  PrintRankingTable(A, closeness_list, harmonic_list, Console::Out(), top);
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
  int ranks = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  Options options;
  int status = AgreeOnOptions(rank, ranks, ParseOptions(argc, argv, options));
  if (status < 0) status = AgreeOnTop(rank, options.top);
  if (status < 0) status = RunRanks(options);
  MPI_Finalize();
  return status;
}
