// Result files and the final table.
#include "results.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "output_file.h"

namespace {

// The width is counted in bytes: a 4-byte name gets 21 spaces, and a name of 25 bytes or more gets
// none and pushes the rest of its row to the right.
void AppendPaddedName(std::string& out, std::string_view name) {
  constexpr size_t kWidth = 25;
  if (name.size() < kWidth) out.append(kWidth - name.size(), ' ');
  out += name;
}

// Shows up to six significant digits, right-aligned in at least 8 characters, so 0.5 gets five
// leading spaces. The longest %g output is far shorter than the buffer, so the returned size is
// the number of characters present.
void AppendValueColumn(std::string& out, double value) {
  char digits[40];
  const int size = std::snprintf(digits, sizeof digits, "%8g", value);
  out.append(digits, static_cast<size_t>(size));
}

}  // namespace

void AppendResultLine(std::string& out, Measure measure, const ScoredActor& entry,
                      const ActorTable& actors) {
  AppendInt(out, entry.id);
  out += '\t';
  out += actors.NameOf(entry.id);
  out += '\t';
  AppendGeneral(out, measure == Measure::kCloseness ? actor_centrality::ShownCloseness(entry.score)
                                                    : entry.score);
  out += '\n';
}

ResultFiles::ResultFiles(Console& errors) : errors_(errors) {}

ResultFiles::~ResultFiles() = default;

// A failure is reported and remembered in failed_ instead of being thrown, so later files of the
// set are still tried and report their own errors, but Place will then replace none of them.
void ResultFiles::Write(Measure measure, const RankingList& list, const ActorTable& actors,
                        const std::string& path) {
  std::string text;
  for (const ScoredActor& entry : list) AppendResultLine(text, measure, entry, actors);
  try {
    auto file =
        std::make_unique<tools::OutputFile>(path, tools::OutputFile::MissingDirectory::kFail);
    file->Write(text);
    // Closed before it joins written_, so a failure to close is reported against this path and the
    // file never reaches Place.
    file->Close();
    written_.push_back(std::move(file));
  } catch (const tools::OutputFileError& failure) {
    errors_.Write("Could not write " + path + ": " + std::strerror(failure.Error()) + "\n");
    failed_ = true;
  }
}

bool ResultFiles::Place() {
  if (failed_) {
    // The temporary files of those held back go with their owners.
    for (const auto& file : written_) {
      errors_.Write("Did not replace " + file->Target().string() +
                    " either: the result files are replaced together or not at all\n");
    }
    written_.clear();
    return false;
  }
  // PlaceTogether is given plain pointers; written_ keeps ownership.
  std::vector<tools::OutputFile*> files;
  for (const auto& file : written_) files.push_back(file.get());
  try {
    tools::OutputFile::PlaceTogether(files);
  } catch (const tools::OutputFileError& failure) {
    errors_.Write(std::string("Could not write the result files: ") + failure.what() + "\n");
    return false;
  }
  return true;
}

// A set of one file, written and placed in one go. The result of Place is dropped, so a caller
// learns of a failure only from the text on `errors`.
void WriteResultFile(Measure measure, const RankingList& list, const ActorTable& actors,
                     const std::string& path, Console& errors) {
  ResultFiles file(errors);
  file.Write(measure, list, actors, path);
  file.Place();
}

void PrintRankingTable(const ActorTable& actors, const RankingList& closeness_list,
                       const RankingList& harmonic_list, Console& out, size_t most_rows) {
  // Each heading is 36 wide to match its column: 25 for the name, 3 for " : " and 8 for the value.
  // With the 8-space gap and two newlines that makes 82 characters, within the buffer.
  char header[128];
  const int size = std::snprintf(header, sizeof header, "\n%36s        %36s\n",
                                 "CLOSENESS CENTRALITY", "HARMONIC CENTRALITY");
  std::string table(header, static_cast<size_t>(size));
  // A row needs an entry from both lists, so the shorter one sets the limit: lists of 10 and 7
  // with most_rows 100 give 7 rows, and an empty list leaves just the header.
  const size_t rows = std::min({most_rows, closeness_list.size(), harmonic_list.size()});
  for (size_t i = 0; i < rows; ++i) {
    // Names are printed whole, byte for byte, right-aligned in 25 bytes.
    AppendPaddedName(table, actors.NameOf(closeness_list[i].id));
    table += " : ";
    AppendValueColumn(table, actor_centrality::ShownCloseness(closeness_list[i].score));
    table += "        ";
    AppendPaddedName(table, actors.NameOf(harmonic_list[i].id));
    table += " : ";
    AppendValueColumn(table, harmonic_list[i].score);
    table += '\n';
  }
  out.Write(table);
}
