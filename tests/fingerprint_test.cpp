// The fingerprint of loaded tables: equal for equal tables, different when one relation, one name
// or the stored order of a list differs, with the counts of what was loaded.
#include "fingerprint.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// Each call loads the texts into new tables, so two results can agree only through their contents.
// Fingerprint receives just the two tables, so the relation count has to come from what loading
// stored in them.
GraphFingerprint FingerprintOf(const GraphText& g) {
  LoadedTables tables;
  LoadTables(tables, g.actors, g.films, g.relations);
  return Fingerprint(tables.actors, tables.films);
}

TEST(Fingerprint, CountsTheTablesAndTellsTablesApartByOneRelationNameOrOrder) {
  // Relation lines hold the film id first: "1\t2" casts Carla in Due. Dario has no relation.
  const GraphText base{"0\tAnna\n1\tBruno\n2\tCarla\n3\tDario\n", "0\tUno\n1\tDue\n",
                       "0\t0\n0\t1\n1\t1\n1\t2\n"};
  const GraphFingerprint fingerprint = FingerprintOf(base);
  // Guards the inequality checks below, which a hash that varied from load to load would also
  // pass.
  EXPECT_EQ(fingerprint, FingerprintOf(base));
  EXPECT_EQ(fingerprint.actors, 4u);
  EXPECT_EQ(fingerprint.films, 2u);
  EXPECT_EQ(fingerprint.relations, 4u);

  struct Case {
    const char* what;
    GraphText graph;
    // True where only the hash can reveal the change.
    bool same_counts;
  };
  // The moved byte leaves the joined names as "AnnaBruno", so the hash must depend on where each
  // name ends. Swapping film 0's cast leaves every actor's own film list unchanged.
  const Case cases[] = {
      {"one relation more", {base.actors, base.films, base.relations + "1\t3\n"}, false},
      {"one relation moved to another actor",
       {base.actors, base.films, "0\t0\n0\t1\n1\t1\n1\t3\n"},
       true},
      {"one actor's name",
       {"0\tAnna\n1\tBruna\n2\tCarla\n3\tDario\n", base.films, base.relations},
       true},
      {"one film's name", {base.actors, "0\tUno\n1\tTre\n", base.relations}, true},
      {"a byte moved from one name to the next",
       {"0\tAnn\n1\taBruno\n2\tCarla\n3\tDario\n", base.films, base.relations},
       true},
      {"one actor's id",
       {"0\tAnna\n1\tBruno\n2\tCarla\n4\tDario\n", base.films, base.relations},
       true},
      {"the stored order of a film's cast",
       {base.actors, base.films, "0\t1\n0\t0\n1\t1\n1\t2\n"},
       true},
      {"one actor more", {base.actors + "5\tElio\n", base.films, base.relations}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GraphFingerprint other = FingerprintOf(c.graph);
    EXPECT_NE(other.hash, fingerprint.hash);
    // One differing count makes this false: an added relation gives 5 against 4.
    const bool same_counts = other.actors == fingerprint.actors &&
                             other.films == fingerprint.films &&
                             other.relations == fingerprint.relations;
    EXPECT_EQ(same_counts, c.same_counts);
  }
}

}  // namespace
