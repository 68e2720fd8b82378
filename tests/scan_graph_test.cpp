#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "graph.h"
#include "hanging_paths.h"
#include "landmarks.h"
#include "lane_decisions.h"
#include "lane_masks.h"
#include "reach_caps.h"
#include "scores.h"
#include "test_support.h"

namespace {

// A plain breadth-first search from `source` over a queue of its own: each actor taken from the
// queue passes to its films in order, each film for which `first_film(f)` holds to its cast in
// order, and each co-actor b met from a for which `first_actor(b, a)` holds is queued.
template <class FirstFilm, class FirstActor>
void PlainSearch(const GraphView& g, DenseIndex source, const FirstFilm& first_film,
                 const FirstActor& first_actor) {
  std::deque<DenseIndex> queue{source};
  while (!queue.empty()) {
    const DenseIndex a = queue.front();
    queue.pop_front();
    for (uint64_t fi = g.actor_offsets[a]; fi < g.actor_offsets[a + 1]; ++fi) {
      const DenseIndex f = g.actor_films[fi];
      if (!first_film(f)) continue;
      for (uint64_t ai = g.film_offsets[f]; ai < g.film_offsets[f + 1]; ++ai) {
        const DenseIndex b = g.film_actors[ai];
        if (first_actor(b, a)) queue.push_back(b);
      }
    }
  }
}

// Actor distances from `source` by a plain breadth-first search over co-actors; -1 unreached.
std::vector<int64_t> DistancesFrom(const GraphView& g, DenseIndex source) {
  std::vector<int64_t> distance(g.actor_count, -1);
  distance[source] = 0;
  PlainSearch(
      g, source, [](DenseIndex) { return true; },
      [&](DenseIndex b, DenseIndex a) {
        if (distance[b] >= 0) return false;
        distance[b] = distance[a] + 1;
        return true;
      });
  return distance;
}

TEST(Landmarks, DistancesAndPrefixSumsAgreeWithPlainSearches) {
  std::vector<GraphText> graphs{RandomGraph(3, 160, 110), GraphText{}};
  const int32_t attach = 3 * 20 + 1;  // not an id: the second chain stands alone
  AppendChain(graphs[1], 0, 50, 0);
  AppendChain(graphs[1], 100, 7, 100, &attach);
  graphs[1].actors += "500\tloner\n";
  for (size_t i = 0; i < graphs.size(); ++i) {
    SCOPED_TRACE("graph " + std::to_string(i));
    LoadedTables t;
    LoadTables(t, graphs[i].actors, graphs[i].films, graphs[i].relations);
    const LocalGraph local(GraphOf(t.actors, t.films));
    const GraphView& g = local.View();
    const Landmarks landmarks(local);
    for (DenseIndex a = 0; a < g.actor_count; ++a) {
      // The landmark: the actor of a's component at landmark distance 0.
      const std::vector<int64_t> from_a = DistancesFrom(g, a);
      DenseIndex landmark = a;
      int landmarks_found = 0;
      for (DenseIndex v = 0; v < g.actor_count; ++v) {
        if (from_a[v] >= 0 && landmarks.ViewOf(v).offset == 0) {
          landmark = v;
          ++landmarks_found;
        }
      }
      ASSERT_EQ(landmarks_found, 1) << "actor " << a;
      const auto reached =
          std::count_if(from_a.begin(), from_a.end(), [](int64_t d) { return d >= 0; });
      ASSERT_EQ(landmarks.ComponentSize(a), static_cast<uint64_t>(reached)) << "actor " << a;
      const std::vector<int64_t> from_landmark = DistancesFrom(g, landmark);
      const LandmarkView view = landmarks.ViewOf(a);
      ASSERT_EQ(view.offset, static_cast<uint64_t>(from_landmark[a]));
      uint64_t depth = 0;
      for (DenseIndex v = 0; v < g.actor_count; ++v) {
        if (from_landmark[v] < 0) continue;
        ASSERT_EQ(landmarks.ViewOf(v).offset, static_cast<uint64_t>(from_landmark[v]));
        depth = std::max<uint64_t>(depth, static_cast<uint64_t>(from_landmark[v]));
        // The bound the scans rely on.
        ASSERT_GE(from_a[v], std::abs(from_landmark[v] - from_landmark[a]));
      }
      ASSERT_EQ(view.depth, depth);
      for (int64_t lo = -2; lo <= static_cast<int64_t>(depth) + 2; lo += 3) {
        for (int64_t hi = lo - 1; hi <= static_cast<int64_t>(depth) + 2; hi += 2) {
          uint64_t count = 0;
          uint64_t sum = 0;
          for (DenseIndex v = 0; v < g.actor_count; ++v) {
            if (from_landmark[v] >= 0 && from_landmark[v] >= lo && from_landmark[v] <= hi) {
              ++count;
              sum += static_cast<uint64_t>(from_landmark[v]);
            }
          }
          ASSERT_EQ(view.CountIn(lo, hi), count) << lo << ".." << hi;
          ASSERT_EQ(view.SumIn(lo, hi), sum) << lo << ".." << hi;
        }
      }
    }
  }
}

// Components of every kind, met in any order: a random graph of `actors` and `films`, a chain
// hanging off it and one on its own, with ids from `chain_ids` up, and actors and a film without
// relations.
GraphText MixedComponents(uint32_t seed, int actors, int films, int32_t chain_ids) {
  GraphText g = RandomGraph(seed, actors, films);
  const int32_t attach = 3 * 40;
  AppendChain(g, chain_ids, 30, chain_ids, &attach);
  AppendChain(g, chain_ids + 1000, 9, chain_ids + 1000);
  const std::string loner = std::to_string(chain_ids + 3000);
  g.actors += loner + "\tloner\n" + std::to_string(chain_ids + 2999) + "\tanother loner\n";
  g.films += loner + "\tnobody plays in it\n";
  return g;
}

// A component's landmark is its last position, where a search from its first position ends: an
// actor at the largest distance from that one.
TEST(Landmarks, OnTheRenumberedGraphTheFirstSweepIsKnown) {
  const GraphText g = MixedComponents(8, 300, 120, 2000);
  LoadedTables t;
  LoadTables(t, g.actors, g.films, g.relations);
  const LocalGraph local(GraphOf(t.actors, t.films), 3);
  const Landmarks landmarks(local);
  ASSERT_GT(local.ComponentEnds().size(), 3u);
  DenseIndex begin = 0;
  for (const DenseIndex end : local.ComponentEnds()) {
    SCOPED_TRACE("component from " + std::to_string(begin));
    const std::vector<int64_t> from_first = DistancesFrom(local.View(), begin);
    const int64_t farthest = *std::max_element(from_first.begin(), from_first.end());
    for (DenseIndex a = 0; a < local.View().actor_count; ++a) {
      ASSERT_EQ(from_first[a] >= 0, a >= begin && a < end) << "actor " << a;
    }
    ASSERT_EQ(from_first[end - 1], farthest);
    ASSERT_EQ(landmarks.ViewOf(end - 1).offset, 0u);
    ASSERT_EQ(landmarks.ComponentSize(begin), end - begin);
    begin = end;
  }
}

// The components of more than the given size come first, with their films, and films that
// nobody plays in last: the actors of the first LargeActorCount positions play only in the first
// LargeFilmCount films, and those films' casts are theirs. Each component's films follow one
// another too.
TEST(LocalGraph, LargeComponentsComeFirstWithTheirFilms) {
  const GraphText g = MixedComponents(5, 200, 90, 1000);
  LoadedTables t;
  LoadTables(t, g.actors, g.films, g.relations);
  for (const uint64_t small_up_to : {uint64_t{0}, uint64_t{9}, uint64_t{29}, uint64_t{1000}}) {
    SCOPED_TRACE("small up to " + std::to_string(small_up_to));
    const LocalGraph local(GraphOf(t.actors, t.films), 3, small_up_to);
    const GraphView& view = local.View();
    DenseIndex begin = 0;
    bool large_part = true;
    for (const DenseIndex end : local.ComponentEnds()) {
      const bool large = end - begin > small_up_to;
      ASSERT_TRUE(large_part || !large) << "a large component after a small one at " << begin;
      if (large_part && !large) {
        ASSERT_EQ(begin, local.LargeActorCount());
      }
      large_part = large;
      begin = end;
    }
    if (large_part) {
      ASSERT_EQ(begin, local.LargeActorCount());
    }
    for (DenseIndex a = 0; a < view.actor_count; ++a) {
      const LocalGraph::Component component = local.ComponentOf(a);
      ASSERT_TRUE(a >= component.actor_begin && a < component.actor_end) << "actor " << a;
      for (uint64_t fi = view.actor_offsets[a]; fi < view.actor_offsets[a + 1]; ++fi) {
        const DenseIndex f = view.actor_films[fi];
        ASSERT_EQ(a < local.LargeActorCount(), f < local.LargeFilmCount());
        ASSERT_TRUE(f >= component.film_begin && f < component.film_end) << "film " << f;
      }
    }
    DenseIndex films_played = 0;
    for (DenseIndex f = 0; f < view.film_count; ++f) {
      if (view.film_offsets[f + 1] == view.film_offsets[f]) continue;
      ASSERT_EQ(f, films_played++) << "a film nobody plays in before one with a cast";
    }
  }
}

TEST(Landmarks, APathsLandmarkIsOneOfItsEnds) {
  GraphText g;
  AppendChain(g, 0, 40, 0);
  LoadedTables t;
  LoadTables(t, g.actors, g.films, g.relations);
  const LocalGraph local(GraphOf(t.actors, t.films));
  const Landmarks landmarks(local);
  const auto at = [&](int32_t id) {
    return landmarks.ViewOf(local.LocalOf(*t.actors.IndexOf(id)));
  };
  const uint64_t first = at(0).offset;
  const uint64_t last = at(39).offset;
  EXPECT_EQ(std::min(first, last), 0u);
  EXPECT_EQ(std::max(first, last), 39u);
  EXPECT_EQ(at(20).Reach(), 20u);
}

// The precomputed caps bound the counts at distances 1 to 3; tightened for one source (NearCaps)
// they are exact at distance 1, no looser at 2 and the same at 3. A walk that stops on the film
// lists it has not read gives a cap between the full walk's and the largest that decides, and
// decides where the full walk does. On random graphs (repeated pairs, casts of one, a chain, many
// films without a cast) and on a shape where repeats could mislead a count: a relation listed
// twice, actors sharing several films, an actor at distance 2 through two films, a film listed
// twice for an actor, an actor without films.
TEST(ReachCaps, BoundTheCountsAtDistancesOneToThree) {
  std::vector<GraphText> graphs{RandomGraph(4, 150, 100), RandomGraph(5, 150, 100),
                                RandomGraph(12, 400, 150), RandomGraph(13, 60, 200), GraphText{}};
  const int32_t attach = 3 * 10;  // an id only when the draw made it one
  AppendChain(graphs[0], 1000, 12, 1000, &attach);
  AppendChain(graphs[1], 1000, 12, 1000, &attach);
  // Films that nobody plays in: far more film words than a walk reads entries, so that each walk
  // clears the films it marked from the lists it read, not by clearing every word.
  for (int f = 0; f < 100000; ++f) graphs[2].films += std::to_string(2 * f + 1) + "\tempty\n";
  GraphText& crafted = graphs.back();
  crafted.actors = "0\ta\n1\tb\n2\tc\n3\td\n4\te\n5\tf\n6\tg\n";
  crafted.films = "10\tx\n11\ty\n12\tz\n13\tu\n14\tv\n15\tw\n";
  // 0, 1, 2 share films 10..12 (1 twice in 10, 10 twice for 0); 3 meets 1 and 2 in 13 and 14;
  // 4 meets 3 in 15 (twice), 5 only 4, and 6 plays in nothing.
  crafted.relations =
      "10\t0\n10\t1\n10\t1\n10\t2\n10\t0\n11\t0\n11\t1\n11\t2\n12\t0\n12\t1\n12\t2\n"
      "13\t1\n13\t3\n14\t2\n14\t3\n15\t3\n15\t4\n15\t4\n15\t5\n";
  size_t stopped_on_unread = 0;  // walks that stopped with a cap above the full walk's
  for (size_t i = 0; i < graphs.size(); ++i) {
    SCOPED_TRACE("graph " + std::to_string(i));
    LoadedTables t;
    LoadTables(t, graphs[i].actors, graphs[i].films, graphs[i].relations);
    const LocalGraph local(GraphOf(t.actors, t.films));
    const GraphView& g = local.View();
    const Landmarks landmarks(local);
    const std::vector<ReachCap> caps = ReachCaps(g, landmarks);
    const std::vector<uint32_t> cast_sums = CastSums(g);
    NearCaps near(g, cast_sums, NearCaps::Walks::kAlways);
    // The full walk, reading each film's cast size from the film offsets.
    GraphView without_sizes = g;
    without_sizes.actor_film_casts = nullptr;
    NearCaps full(without_sizes, {}, NearCaps::Walks::kAlways);
    size_t tight = 0;
    size_t tighter = 0;
    for (DenseIndex a = 0; a < g.actor_count; ++a) {
      std::array<uint64_t, kCappedDistances> exact{};
      for (const int64_t d : DistancesFrom(g, a)) {
        if (d >= 1 && d <= static_cast<int64_t>(kCappedDistances)) ++exact[d - 1];
      }
      for (size_t k = 0; k < kCappedDistances; ++k) {
        ASSERT_GE(caps[a][k], exact[k]) << "actor " << a << ", distance " << k + 1;
        ASSERT_LT(caps[a][k], landmarks.ComponentSize(a));
        tight += caps[a][k] == exact[k] ? 1 : 0;
      }
      // Tightened against deciders that take caps up to a threshold at distance 2: below the
      // true count (the walk must stop and keep the cap), at it, just below the cap the source's
      // casts alone give, and above that (no walk needed).
      const uint64_t known =
          std::min<uint64_t>(caps[a][1], landmarks.ComponentSize(a) - 1 - exact[0]);
      for (const uint64_t threshold : {uint64_t{0}, exact[1] > 0 ? exact[1] - 1 : 0, exact[1],
                                       known > 0 ? known - 1 : 0, known, uint64_t{UINT32_MAX}}) {
        const auto decides = [&](const ReachCap& c) { return c[1] <= threshold; };
        const ReachCap near_cap = near.Tighten(a, caps[a], landmarks.ComponentSize(a), decides);
        const ReachCap full_cap = full.Tighten(a, caps[a], landmarks.ComponentSize(a), decides);
        if (full_cap[1] <= threshold) {
          ASSERT_GE(near_cap[1], full_cap[1]) << "actor " << a << ", threshold " << threshold;
          ASSERT_LE(near_cap[1], threshold) << "actor " << a;
          stopped_on_unread += near_cap[1] != full_cap[1] ? 1 : 0;
        } else {
          ASSERT_EQ(near_cap[1], full_cap[1]) << "actor " << a << ", threshold " << threshold;
        }
        ASSERT_EQ(near_cap[0], exact[0]) << "actor " << a;
        ASSERT_GE(near_cap[1], exact[1]) << "actor " << a << ", threshold " << threshold;
        ASSERT_LE(near_cap[1], caps[a][1]) << "actor " << a;
        ASSERT_EQ(near_cap[2], caps[a][2]) << "actor " << a;
        if (threshold >= known) {
          ASSERT_EQ(near_cap[1], known) << "actor " << a;
        }
        if (known > 0 && threshold == known - 1) tighter += near_cap[1] < known ? 1 : 0;
      }
    }
    // Caps that were all loose would bound nothing (on the sparse graphs); on those the walk
    // also improves on some of the caps that the source's casts give.
    if (i < 3) {
      EXPECT_GT(tighter, g.actor_count / 20);
    }
    if (i < 2) {
      EXPECT_GT(tight, g.actor_count / 2);
    }
  }
  EXPECT_GT(stopped_on_unread, 0u);
}

// Walks taken only where they are worth their cost: each source gets the cap the walk gives or
// the stored one, never another, and where the walks decide (deciders up to the cap the walk
// gives, between deciders it cannot meet) few of them are skipped. On groups of actors who play
// mostly among themselves, with films joining the groups in a ring, dense enough that the walks
// read over a thousand film entries each.
TEST(ReachCaps, WalksSkippedKeepTheStoredCap) {
  constexpr int kGroups = 30;
  constexpr int kGroupSize = 50;
  std::mt19937 random(8);
  GraphText text;
  for (int a = 0; a < kGroups * kGroupSize; ++a) {
    text.actors += std::to_string(a) + "\ta" + std::to_string(a) + "\n";
  }
  int film = 0;
  for (int group = 0; group < kGroups; ++group) {
    for (int i = 0; i < 160; ++i, ++film) {
      text.films += std::to_string(film) + "\tf\n";
      // Every 16th film takes one actor of the next group.
      for (int c = 0; c < 8; ++c) {
        const int in = c == 0 && i % 16 == 0 ? (group + 1) % kGroups : group;
        text.relations += std::to_string(film) + "\t" +
                          std::to_string(in * kGroupSize + random() % kGroupSize) + "\n";
      }
    }
  }
  LoadedTables t;
  LoadTables(t, text.actors, text.films, text.relations);
  const LocalGraph local(GraphOf(t.actors, t.films));
  const GraphView& g = local.View();
  const Landmarks landmarks(local);
  const std::vector<ReachCap> caps = ReachCaps(g, landmarks);
  const std::vector<uint32_t> cast_sums = CastSums(g);
  NearCaps always(g, cast_sums, NearCaps::Walks::kAlways);
  NearCaps when_worth(g, cast_sums);
  size_t deciding = 0;
  size_t skipped = 0;
  for (DenseIndex a = 0; a < g.actor_count; ++a) {
    const uint64_t component = landmarks.ComponentSize(a);
    if (component < 2) continue;
    const auto up_to = [](uint64_t threshold) {
      return [threshold](const ReachCap& c) { return c[1] <= threshold; };
    };
    // The cap the walk gives, where it is below what the source's casts give.
    const uint64_t known = std::min<uint64_t>(caps[a][1], component - 1 - caps[a][0]);
    const uint64_t cap = always.Tighten(a, caps[a], component, up_to(known - 1))[1];
    if (cap >= known || cap == 0) continue;
    for (const uint64_t threshold : {cap - 1, cap}) {
      const ReachCap expected = always.Tighten(a, caps[a], component, up_to(threshold));
      const ReachCap got = when_worth.Tighten(a, caps[a], component, up_to(threshold));
      ASSERT_EQ(got[0], expected[0]) << "actor " << a;
      ASSERT_EQ(got[2], expected[2]) << "actor " << a;
      ASSERT_TRUE(got[1] == expected[1] || got[1] == caps[a][1])
          << "actor " << a << ": " << got[1] << " against " << expected[1];
      if (threshold == cap) {
        ++deciding;
        skipped += got[1] != expected[1] ? 1 : 0;
      }
    }
  }
  EXPECT_GT(deciding, g.actor_count / 4);
  EXPECT_LT(skipped, deciding / 10 + 1);
}

}  // namespace

// The per-lane counters against one plain count per lane, over runs of random masks of every
// density (sparse masks leave carries waiting, full ones carry at every weight), cleared between
// runs as the kernel clears them between steps.
template <class Mask>
void ExpectCountersMatchPlainCounts() {
  constexpr size_t kLanes = kLanesOf<Mask>;
  std::mt19937_64 random(7);
  LaneCounters<Mask> counters;
  for (const int density_percent : {1, 30, 50, 97, 100}) {
    SCOPED_TRACE("density " + std::to_string(density_percent) + " %");
    for (const size_t adds : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{1000}}) {
      std::vector<uint64_t> plain(kLanes, 0);
      for (size_t i = 0; i < adds; ++i) {
        Mask mask = 0;
        for (size_t lane = 0; lane < kLanes; ++lane) {
          if (static_cast<int>(random() % 100) < density_percent) {
            mask |= Mask{1} << lane;
            ++plain[lane];
          }
        }
        counters.Add(mask);
      }
      for (size_t lane = 0; lane < kLanes; ++lane) ASSERT_EQ(counters.Count(lane), plain[lane]);
      counters.Clear();
    }
  }
}

TEST(LaneCounters, MatchPlainCountsForBothWidths) {
  ExpectCountersMatchPlainCounts<NarrowMask>();
  ExpectCountersMatchPlainCounts<WideMask>();
}

// The renumbering as the plain serial search gives it: from each table position not reached yet,
// in order, one breadth-first search numbering actors as it queues them and films as it first
// meets them; films that nobody plays in follow, in table order.
struct Numbering {
  std::vector<DenseIndex> actor_local;
  std::vector<DenseIndex> film_local;
  std::vector<DenseIndex> component_ends;
};

Numbering PlainNumbering(const GraphView& g) {
  constexpr DenseIndex kUnset = std::numeric_limits<DenseIndex>::max();
  Numbering n{std::vector<DenseIndex>(g.actor_count, kUnset),
              std::vector<DenseIndex>(g.film_count, kUnset),
              {}};
  DenseIndex actors = 0;
  DenseIndex films = 0;
  for (DenseIndex first = 0; first < g.actor_count; ++first) {
    if (n.actor_local[first] != kUnset) continue;
    n.actor_local[first] = actors++;
    PlainSearch(
        g, first,
        [&](DenseIndex f) {
          if (n.film_local[f] != kUnset) return false;
          n.film_local[f] = films++;
          return true;
        },
        [&](DenseIndex b, DenseIndex) {
          if (n.actor_local[b] != kUnset) return false;
          n.actor_local[b] = actors++;
          return true;
        });
    n.component_ends.push_back(actors);
  }
  for (DenseIndex& f : n.film_local) {
    if (f == kUnset) f = films++;
  }
  return n;
}

// The components are searched in chunks of positions on several threads at once, and the
// numbering is still that of the serial search, on a graph of one large component, many small
// ones and every other kind, large enough to take several threads; so are the landmarks and the
// actors found alone.
TEST(ScanGraph, NumbersAsOneSearchAfterAnotherFromEachFirstPosition) {
  const GraphText text = MixedComponents(13, 150000, 30000, 600000);
  LoadedTables t;
  LoadTables(t, text.actors, text.films, text.relations);
  const GraphView graph = GraphOf(t.actors, t.films);
  const Numbering expected = PlainNumbering(graph);
  ASSERT_GT(expected.component_ends.size(), 1000u);
  const LocalGraph serial(graph, 1);
  const Landmarks serial_landmarks(serial, 1);
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    const LocalGraph local(graph, threads);
    // The landmark sweeps, one per component, split the same way.
    const Landmarks landmarks(local, threads);
    for (DenseIndex at = 0; at < graph.actor_count; ++at) {
      const LandmarkView got = landmarks.ViewOf(at);
      const LandmarkView want = serial_landmarks.ViewOf(at);
      ASSERT_EQ(landmarks.ComponentSize(at), serial_landmarks.ComponentSize(at));
      ASSERT_EQ(got.offset, want.offset);
      ASSERT_EQ(std::vector(got.count_upto, got.count_upto + got.depth + 1),
                std::vector(want.count_upto, want.count_upto + want.depth + 1));
      ASSERT_EQ(std::vector(got.sum_upto, got.sum_upto + got.depth + 1),
                std::vector(want.sum_upto, want.sum_upto + want.depth + 1));
    }
    ASSERT_EQ(local.ComponentEnds(), expected.component_ends);
    // And the actors alone in their component, by table position.
    const std::vector<uint64_t> alone = ActorsAlone(local, landmarks, threads);
    const std::vector<DenseIndex>& ends = expected.component_ends;
    for (DenseIndex a = 0; a < graph.actor_count; ++a) {
      ASSERT_EQ(local.LocalOf(a), expected.actor_local[a]) << "actor " << a;
      const auto end = std::upper_bound(ends.begin(), ends.end(), expected.actor_local[a]);
      const DenseIndex begin = end == ends.begin() ? 0 : *(end - 1);
      ASSERT_EQ((alone[a / 64] >> (a % 64)) & 1, *end - begin == 1 ? 1u : 0u) << "actor " << a;
    }
    // Each list at its new place, pointing to new places.
    const auto expect_lists = [](uint64_t count, const uint64_t* offsets, const DenseIndex* lists,
                                 const uint64_t* new_offsets, const DenseIndex* new_lists,
                                 const std::vector<DenseIndex>& place,
                                 const std::vector<DenseIndex>& target_place) {
      for (DenseIndex i = 0; i < count; ++i) {
        std::vector<DenseIndex> list;
        for (uint64_t e = offsets[i]; e < offsets[i + 1]; ++e)
          list.push_back(target_place[lists[e]]);
        ASSERT_EQ(
            std::vector(new_lists + new_offsets[place[i]], new_lists + new_offsets[place[i] + 1]),
            list)
            << "list " << i;
      }
    };
    const GraphView& view = local.View();
    expect_lists(graph.actor_count, graph.actor_offsets, graph.actor_films, view.actor_offsets,
                 view.actor_films, expected.actor_local, expected.film_local);
    expect_lists(graph.film_count, graph.film_offsets, graph.film_actors, view.film_offsets,
                 view.film_actors, expected.film_local, expected.actor_local);
  }
}

// The preparation passes split over threads (in ranges of at least 4,096 positions) give what one
// thread gives.
TEST(ScanGraph, PreparedOnSeveralThreadsAsOnOne) {
  const GraphText text = RandomGraph(11, 12000, 9000);
  LoadedTables t;
  LoadTables(t, text.actors, text.films, text.relations);
  const GraphView graph = GraphOf(t.actors, t.films);
  const LocalGraph one(graph, 1);
  const LocalGraph several(graph, 5);
  const GraphView& a = one.View();
  const GraphView& b = several.View();
  ASSERT_EQ(std::vector(a.actor_offsets, a.actor_offsets + a.actor_count + 1),
            std::vector(b.actor_offsets, b.actor_offsets + b.actor_count + 1));
  ASSERT_EQ(std::vector(a.actor_films, a.actor_films + a.relation_count),
            std::vector(b.actor_films, b.actor_films + b.relation_count));
  ASSERT_EQ(std::vector(a.film_offsets, a.film_offsets + a.film_count + 1),
            std::vector(b.film_offsets, b.film_offsets + b.film_count + 1));
  ASSERT_EQ(std::vector(a.film_actors, a.film_actors + a.relation_count),
            std::vector(b.film_actors, b.film_actors + b.relation_count));
  // Beside each film-list entry, its film's cast size.
  ASSERT_NE(b.actor_film_casts, nullptr);
  for (uint64_t r = 0; r < b.relation_count; ++r) {
    const DenseIndex f = b.actor_films[r];
    ASSERT_EQ(b.actor_film_casts[r], b.film_offsets[f + 1] - b.film_offsets[f]) << "entry " << r;
  }
  const Landmarks landmarks(one);
  EXPECT_EQ(ReachCaps(a, landmarks, 1), ReachCaps(a, landmarks, 5));
}

// Hanging paths: found where they hang off the graph (also behind a repeated relation, a solo
// film or a cast of three), not where they are short, whole components, or between two roots;
// and on each one found, every search from elsewhere in the component reaches its actors through
// the root, at the root's distance plus 1 to the path's length, entering by the films marked.
TEST(HangingPaths, FoundWhereEverySearchFromElsewhereEntersThroughTheRoot) {
  GraphText text = RandomGraph(5, 120, 80);
  const int32_t core = IdOnLine(text.actors, 10);
  const int32_t other = IdOnLine(text.actors, 50);
  const int32_t branch = 1000 + 10;
  AppendChain(text, 1000, 60, 1000, &core);    // its last 49 actors hang off actor 1010
  AppendChain(text, 2000, 33, 2000, &branch);  // hangs off 1010 too
  AppendChain(text, 3000, 31, 3000, &core);    // too short
  AppendChain(text, 4000, 50, 4000);           // a component of its own
  AppendChain(text, 5000, 40, 5000, &other);   // with a repeated relation and a solo film
  text.relations += "5040\t" + std::to_string(other) + "\n6000\t5039\n";
  text.films += "6000\tsolo\n";
  AppendChain(text, 7000, 40, 7000);  // joined to the core by a cast of three: 7000 is the root
  text.films += "7100\ttrio\n";
  text.relations +=
      "7100\t7000\n7100\t" + std::to_string(core) + "\n7100\t" + std::to_string(other) + "\n";
  LoadedTables t;
  LoadTables(t, text.actors, text.films, text.relations);
  const GraphView g = GraphOf(t.actors, t.films);
  const HangingPaths hanging(g, 3);

  std::multiset<std::pair<int32_t, uint64_t>> found;
  for (const HangingPath& path : hanging.Paths())
    found.insert({t.actors.IdAt(path.root), path.length});
  const std::multiset<std::pair<int32_t, uint64_t>> expected{
      {1010, 49}, {1010, 33}, {other, 40}, {7000, 39}};
  EXPECT_EQ(found, expected);

  for (uint32_t p = 0; p < hanging.Paths().size(); ++p) {
    const HangingPath& path = hanging.Paths()[p];
    const std::vector<int64_t> from_root = DistancesFrom(g, path.root);
    for (DenseIndex source = 0; source < g.actor_count; ++source) {
      if (from_root[source] < 0 || hanging.PathOf(source) == p) continue;
      const std::vector<int64_t> from_source = DistancesFrom(g, source);
      std::vector<int64_t> depths;
      for (DenseIndex a = 0; a < g.actor_count; ++a) {
        if (hanging.PathOf(a) == p) depths.push_back(from_source[a] - from_source[path.root]);
      }
      std::sort(depths.begin(), depths.end());
      ASSERT_EQ(depths.size(), path.length);
      for (size_t i = 0; i < depths.size(); ++i) ASSERT_EQ(depths[i], static_cast<int64_t>(i + 1));
    }
    // The entry films join the root and the path's actor at depth 1; no other film enters it.
    for (DenseIndex f = 0; f < g.film_count; ++f) {
      bool root_in = false;
      bool first_in = false;
      for (uint64_t i = g.film_offsets[f]; i < g.film_offsets[f + 1]; ++i) {
        const DenseIndex a = g.film_actors[i];
        root_in |= a == path.root;
        first_in |= hanging.PathOf(a) == p && from_root[a] == 1;
      }
      EXPECT_EQ(hanging.EnteredBy(f) == p, root_in && first_in) << "film " << t.films.IdAt(f);
    }
  }
}

// Closeness bounds on distance sums above 2^40, where the bound is converted from wide sums and
// shrunk to stay below the score through the roundings: a scan whose score would enter the list
// is never abandoned, one whose bound is clearly no better than the k-th score is. Bounds within
// the component are the final score itself at the scan's end, to the last bit; beyond 64 bits they
// fall back to the plain bound.
TEST(ClosenessDecision, OnDistanceSumsAboveTwoToTheForty) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  // Scans at their last entry that reached every actor, so that the stored score, S / (N - 1)
  // rounded, lies a relative d / S above the bound (S - d) / (N - 1).
  struct Ended {
    uint64_t actors;
    uint64_t distance;
    uint64_t sum;
  };
  // The last four round, unshrunk, to a bound above the score.
  const Ended ended[] = {
      {3, 1, (uint64_t{1} << 40) + 1},
      {1'000'003, 1, (uint64_t{1} << 41) + 12345},
      {1'000'003, 2, (uint64_t{1} << 53) - 1},
      {(uint64_t{1} << 31) - 1, 1, (uint64_t{1} << 53) + 3},
      {(uint64_t{1} << 32) + 1, 3, ~uint64_t{0} - 5},
      {100, 3, 73'332'150'606'700'198},
      {260, 2, 129'786'596'333'317'250},
      {18'999, 1, 2'355'440'693'375'636'479},
      {761'360'430, 2, 8'797'787'667'544'636'782},
  };
  for (const Ended& e : ended) {
    SCOPED_TRACE("N " + std::to_string(e.actors) + ", S " + std::to_string(e.sum));
    const Constants c = ConstantsFor(e.actors);
    const Lane lane{0, 0, e.distance, e.actors, e.sum, 1, e.actors, 0.0, 0.0, LandmarkView{}};
    const double score = StoredCloseness(e.actors, e.actors, e.sum);
    EXPECT_FALSE(ClosenessDecision(lane, 0, std::nextafter(score, kInfinity), c).abandon);
    EXPECT_TRUE(ClosenessDecision(lane, 0, score * (1 - 1e-9), c).abandon);
    const Constants within = ConstantsFor(e.actors, true);
    EXPECT_FALSE(ClosenessDecision(lane, 0, std::nextafter(score, kInfinity), within).abandon);
    EXPECT_TRUE(ClosenessDecision(lane, 0, score, within).abandon);
  }
  // A scan at its first entry of distance 2^32 with 2^33 actors still unseen: the bound for
  // unseen actors sums to about 2^65, beyond 64 bits.
  const uint64_t next = uint64_t{1} << 32;
  const uint64_t reached = uint64_t{1} << 33;
  const uint64_t n = 5;
  const uint64_t unseen = uint64_t{1} << 33;
  const uint64_t sum = uint64_t{1} << 60;
  const uint64_t actors = reached + n + unseen + 1000;
  const Lane lane{0, 0, next - 1, reached, sum, 7, reached + n + unseen, 0.0, 0.0, LandmarkView{}};
  const long double at_last = static_cast<long double>(next) * (n - 1) + sum + next +
                              static_cast<long double>(next + 1) * (unseen - 1);
  ASSERT_GT(at_last, 0x1p64L);
  const auto bound = static_cast<double>(at_last / (actors - 1));
  for (const bool component_bounds : {false, true}) {
    SCOPED_TRACE(component_bounds ? "within the component" : "plain");
    const Constants c = ConstantsFor(actors, component_bounds);
    const Decision below = ClosenessDecision(lane, n, bound * (1 - 1e-6), c);
    EXPECT_TRUE(below.abandon);
    EXPECT_TRUE(below.early);
    EXPECT_FALSE(ClosenessDecision(lane, n, bound * (1 + 1e-6), c).abandon);
  }
}

// The groups of unseen actors by landmark distance count every unseen actor once, in as many
// groups as TermGroupCount says, with terms that fall from 1 / t; at the largest reach a lane
// can have (32-bit landmark distances, floors from 2) they fit their fixed array.
TEST(TermGroups, CoverTheUnseenActorsOnceAndFitTheirArrayAtTheLargestReach) {
  // A path seen from its landmark end: one actor at each landmark distance 0 .. depth.
  constexpr uint64_t kDepth = uint64_t{1} << 16;
  std::vector<uint64_t> count_upto(kDepth + 1);
  std::vector<uint64_t> sum_upto(kDepth + 1);
  for (uint64_t j = 0; j <= kDepth; ++j) {
    count_upto[j] = j + 1;
    sum_upto[j] = j * (j + 1) / 2;
  }
  TermGroups groups;
  for (const uint64_t x : {uint64_t{0}, uint64_t{1000}, kDepth / 2, kDepth}) {
    for (const uint64_t d : {uint64_t{1}, uint64_t{7}, uint64_t{100}, uint64_t{5000}}) {
      SCOPED_TRACE("offset " + std::to_string(x) + ", distance " + std::to_string(d));
      const LandmarkView view{count_upto.data(), sum_upto.data(), kDepth, x};
      // On a path the actors within d of the source are those within d of it in landmark
      // distance; the scan has seen them and looks at floor t = d + 1.
      const uint64_t seen = std::min(x + d, kDepth) - (x >= d ? x - d : 0) + 1;
      const uint64_t t = d + 1;
      const size_t used = UnseenGroups(view, t, seen, groups);
      EXPECT_EQ(used, TermGroupCount(t, view.Reach()));
      uint64_t counted = 0;
      for (size_t g = 0; g < used; ++g) {
        counted += groups[g].count;
        if (g > 0) {
          EXPECT_LT(groups[g].term, groups[g - 1].term) << "group " << g;
        }
      }
      EXPECT_EQ(groups[0].term, 1.0 / static_cast<double>(t));
      EXPECT_EQ(counted, kDepth + 1 - seen);
    }
  }
  const size_t largest = TermGroupCount(2, std::numeric_limits<uint32_t>::max());
  EXPECT_GT(largest, TermGroupCount(2, kDepth));
  EXPECT_LE(largest, groups.size());
}
