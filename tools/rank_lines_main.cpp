// rank-lines: runs `mpirun … --output-filename DIR:nocopy … actor-centrality-mpi` and writes the
// ranks' output, which mpirun keeps in DIR/JOB/rank.R/stdout and stderr, as it grows: the
// standard output in the program's order (rank_lines.h), for run-view (`make run-mpi`), and each
// rank's standard error on standard error, in whole lines.
//
// The command takes this process's place, so that whoever started rank-lines waits for the
// command itself, gets its exit status and signals it directly. A child process follows the files
// until the command has ended (it is then handed to another parent), and then reads them to their
// end.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "paths.h"
#include "rank_lines.h"

namespace {

constexpr std::string_view kUsage =
    R"(Usage: rank-lines --ranks N --from DIR [--] COMMAND [ARGUMENT...]
Runs COMMAND (mpirun -np N --output-filename DIR:nocopy ...
actor-centrality-mpi) and writes the output of its N ranks as it grows in DIR
(DIR/*/rank.R/stdout and stderr): the standard output as the program prints it
(rank 0's head, every rank's closeness lines, every rank's harmonic lines, rank
0's table), each rank's standard error in whole lines on standard error. DIR
must not hold an earlier run's files. Ends with COMMAND's exit status.
)";

// How often the files are looked at while the command runs.
constexpr std::chrono::milliseconds kPollInterval{50};

// One of a rank's two files, read as it grows.
struct FollowedFile {
  std::string name;  // "stdout" or "stderr"
  int fd = -1;
  std::string partial;  // standard error: the start of its next line
};

// Opens the file of `rank` once mpirun has made it: DIR/JOB/rank.R/NAME, JOB being the one job.
void OpenWhenThere(const std::filesystem::path& dir, int rank, FollowedFile& file) {
  std::error_code error;
  for (const auto& job : std::filesystem::directory_iterator(dir, error)) {
    const std::filesystem::path path = job.path() / ("rank." + std::to_string(rank)) / file.name;
    file.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd >= 0) return;
  }
}

// Reads what `file` has gained and hands it on: standard output to `lines`, standard error, in
// whole lines, to standard error (the rest at the end).
void ReadOn(int rank, FollowedFile& file, tools::RankLines& lines, bool at_end) {
  std::vector<char> block(1 << 16);
  for (;;) {
    const ssize_t got = read(file.fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    const std::string_view bytes(block.data(), static_cast<size_t>(got));
    if (file.name == "stdout") {
      lines.Feed(rank, bytes);
      continue;
    }
    file.partial.append(bytes);
    const size_t whole = file.partial.rfind('\n') + 1;  // 0 without a line feed
    Console::Err().Write(std::string_view(file.partial).substr(0, whole));
    file.partial.erase(0, whole);
  }
  if (at_end && !file.partial.empty()) Console::Err().Write(file.partial + "\n");
}

// Follows the ranks' files in `dir` until the process `command` has ended, then reads them to
// their end and puts out what still waits.
void Follow(const std::filesystem::path& dir, int ranks, pid_t command) {
  tools::RankLines lines(ranks, Console::Out());
  std::vector<std::vector<FollowedFile>> files(static_cast<size_t>(ranks));
  for (std::vector<FollowedFile>& rank : files) rank = {{"stdout", -1, ""}, {"stderr", -1, ""}};
  for (bool ended = false;;) {
    ended = getppid() != command;  // read once more after the end
    for (int r = 0; r < ranks; ++r) {
      for (FollowedFile& file : files[static_cast<size_t>(r)]) {
        if (file.fd < 0) OpenWhenThere(dir, r, file);
        if (file.fd >= 0) ReadOn(r, file, lines, ended);
      }
    }
    if (ended) break;
    std::this_thread::sleep_for(kPollInterval);
  }
  lines.Finish();
}

}  // namespace

int main(int argc, char** argv) {
  int ranks = 0;
  std::string dir;
  std::vector<std::string> command;
  constexpr tools::CommandOption kOptions[] = {{"ranks", true}, {"from", true}};
  try {
    if (!tools::ParseCommandLine(
            argc, argv, kUsage, kOptions,
            [&](std::string_view name, std::string_view value) {
              if (name == "from") {
                dir = value;
                return;
              }
              const auto [end, error] =
                  std::from_chars(value.data(), value.data() + value.size(), ranks);
              if (error != std::errc() || end != value.data() + value.size() || ranks < 1) {
                throw tools::UsageError("--ranks needs a whole number from 1, not " +
                                        std::string(value));
              }
            },
            &command)) {
      return 0;
    }
    if (ranks == 0) throw tools::UsageError("--ranks is required");
    if (dir.empty()) throw tools::UsageError("--from is required");
    if (command.empty()) throw tools::UsageError("a COMMAND is required");
  } catch (const tools::UsageError& e) {
    return tools::ReportUsageError("rank-lines", e.what());
  }
  const pid_t self = getpid();
  const pid_t follower = fork();
  if (follower < 0) {
    Console::Err().Write("rank-lines: error: cannot fork: " + tools::ErrorText(errno) + "\n");
    return 1;
  }
  if (follower == 0) {
    // Ctrl-C reaches every process of the terminal's group: the command ends on it, and the
    // follower reads on to the end of the files.
    std::signal(SIGINT, SIG_IGN);
    Follow(dir, ranks, self);
    _exit(0);
  }
  std::vector<char*> arguments;
  for (std::string& argument : command) arguments.push_back(argument.data());
  arguments.push_back(nullptr);
  execvp(arguments[0], arguments.data());
  Console::Err().Write("rank-lines: error: cannot run " + command[0] + ": " +
                       tools::ErrorText(errno) + "\n");
  return 127;
}
