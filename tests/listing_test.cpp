// The listing of the first actors with their films and co-actors.
#include "listing.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// Returns only what PrintGraphTo writes. Loader messages collect separately in t.output, so a
// malformed row in a test list would show up here just as a missing entry.
std::string Listing(std::string_view actors, std::string_view films, std::string_view relations,
                    uint64_t n) {
  LoadedTables t;
  LoadTables(t, actors, films, relations);
  std::string printed;
  Console console(&printed);
  PrintGraphTo(t.actors, t.films, n, console);
  return printed;
}

// Relation rows hold the film id first, then the actor id. With n = 2, R gets no block of its own
// but still appears as a co-actor.
TEST(PrintGraph, ListsFilmsAndCoActorsInStoredOrder) {
  EXPECT_EQ(Listing("1\tP\n2\tQ\n3\tR\n", "10\tT\n11\tU\n", "10\t1\n10\t2\n11\t2\n10\t3\n", 2),
            "1 (P):\n\t- 10 (T)\n\t\t* 2 (Q)\n\t\t* 3 (R)\n\n"
            "2 (Q):\n\t- 10 (T)\n\t\t* 1 (P)\n\t\t* 3 (R)\n\t- 11 (U)\n\n");
}

TEST(PrintGraph, EdgeCases) {
  struct Case {
    const char* what;
    std::string_view actors, films, relations;
    uint64_t n;
    std::string_view expected;
  };
  // Repeats are kept: pairing 10 with 1 twice gives actor 1 the films 10, 10, so the film block
  // prints twice, each time omitting both entries of actor 1. An actor without films prints with
  // neither colon nor blank line.
  const Case cases[] = {
      {"empty table", "", "1\tT\n", "", 3, ""},
      {"n of 0", "1\tP\n", "", "", 0, ""},
      {"actor without films, n beyond the table", "5\tP\n-2\tNeg\n", "", "", 10,
       "-2 (Neg)\n5 (P)\n"},
      {"film whose only actor is the listed one", "1\tP\n", "10\tT\n", "10\t1\n", 3,
       "1 (P):\n\t- 10 (T)\n\n"},
      {"listed actor and film paired twice", "1\tP\n2\tQ\n", "10\tT\n", "10\t1\n10\t2\n10\t1\n", 1,
       "1 (P):\n\t- 10 (T)\n\t\t* 2 (Q)\n\t- 10 (T)\n\t\t* 2 (Q)\n\n"},
      {"co-actor paired twice with the film", "1\tP\n2\tQ\n", "10\tT\n", "10\t1\n10\t2\n10\t2\n", 1,
       "1 (P):\n\t- 10 (T)\n\t\t* 2 (Q)\n\t\t* 2 (Q)\n\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Listing(c.actors, c.films, c.relations, c.n), c.expected) << c.what;
  }
}

}  // namespace
