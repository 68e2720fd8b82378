// rank-lines' ordering of the ranks' output, called in-process on crafted output: the lines come
// out whole and in the program's order however the ranks' output is cut when it is read (all at
// once, byte by byte, in uneven blocks).
#include "rank_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

const std::string kBanner =
    "Grafo, grafo delle mie brame... chi \xc3\xa8 il pi\xc3\xb9 centrale del reame?";

// What one rank had written, read at one time.
struct Piece {
  int rank;
  std::string bytes;
};

// Feeds `pieces` in order, each cut every `block` bytes (0: whole), and returns the lines put out.
std::string Ordered(int ranks, const std::vector<Piece>& pieces, size_t block) {
  std::string out;
  Console capture(&out);
  tools::RankLines lines(ranks, capture);
  for (const Piece& piece : pieces) {
    const size_t step = block == 0 ? piece.bytes.size() : block;
    for (size_t at = 0; at < piece.bytes.size(); at += step) {
      lines.Feed(piece.rank, std::string_view(piece.bytes).substr(at, step));
    }
  }
  lines.Finish();
  return out;
}

TEST(RankLines, PutsTheRanksLinesInTheProgramsOrder) {
  struct Case {
    const char* what;
    int ranks;
    std::vector<Piece> pieces;  // as they are read, in this order
    std::string lines;
  };
  const Case cases[] = {
      {"two ranks: reads that end inside lines and between a head line and its value line; "
       "closeness lines of rank 1 before rank 0's head; rank 1's harmonic lines, which begin with "
       "a skip, before rank 0's closeness lines end; rank 0's table before rank 1's last line",
       2,
       {
           {1, "4 Dan SKIPPED\n2 Bo"},
           {0, "Numero film: 2\nNumero attori: 4\n" + kBanner + "\n\n"},
           {1, "b (2)\n\tCC: 0.5\n6 Eve SKIPPED\n"},
           {0, "1 Ann\n\tC"},
           {1, "4 Dan SKIPPED\n2 Bob (2)\n\tHC: 1\n"},
           {0, "C: 0.25\n1 Ann\n\tHC: 1\n"},
           {0, "\n   CLOSENESS CENTRALITY\n"},
           {1, "6 Eve SKIPPED\n"},
       },
       "Numero film: 2\nNumero attori: 4\n" + kBanner +
           "\n\n"
           "4 Dan SKIPPED\n2 Bob (2)\n\tCC: 0.5\n6 Eve SKIPPED\n"
           "1 Ann\n\tCC: 0.25\n"
           "4 Dan SKIPPED\n2 Bob (2)\n\tHC: 1\n1 Ann\n\tHC: 1\n6 Eve SKIPPED\n"
           "\n   CLOSENESS CENTRALITY\n"},
      {"a rank without sources prints nothing: the harmonic lines wait until the end, before the "
       "table; a last line without a line feed gets one",
       3,
       {
           {0, kBanner + "\n\n3 Cid SKIPPED\n"},
           {1, "5 Eve\n\tCC: 1\n5 Eve\n\tHC: 2\n"},
           {0, "3 Cid SKIPPED\n\ntable"},
       },
       kBanner + "\n\n5 Eve\n\tCC: 1\n3 Cid SKIPPED\n3 Cid SKIPPED\n5 Eve\n\tHC: 2\n\ntable\n"},
      {"the job stopped before ranking: --help on rank 1 comes out whole, at the end",
       2,
       {{1, "Usage: mpirun\n\nRanks every actor\n"}},
       "Usage: mpirun\n\nRanks every actor\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const size_t block : {0, 1, 7}) {
      SCOPED_TRACE("read in blocks of " + std::to_string(block));
      EXPECT_EQ(Ordered(c.ranks, c.pieces, block), c.lines);
    }
  }
}

}  // namespace
