// Landmark distances by two breadth-first sweeps per component.
#include "landmarks.h"

Landmarks::Landmarks(const Graph& graph) : Landmarks(graph, nullptr) {}

Landmarks::Landmarks(const LocalGraph& local) : Landmarks(local.View(), &local.ComponentEnds()) {}

Landmarks::Landmarks(const Graph& graph, const std::vector<DenseIndex>* component_ends)
    : distance_(graph.actor_count, 0), component_(graph.actor_count, 0) {
  // A sweep marks what it reaches with its own stamp, so that no mark needs clearing.
  std::vector<uint64_t> actor_mark(graph.actor_count, 0);
  std::vector<uint64_t> film_mark(graph.film_count, 0);
  std::vector<DenseIndex> order(graph.actor_count);  // the sweep's queue: actors by distance
  uint64_t stamp = 0;
  const auto sweep = [&](DenseIndex start) {
    ++stamp;
    size_t head = 0;
    size_t tail = 0;
    order[tail++] = start;
    actor_mark[start] = stamp;
    distance_[start] = 0;
    while (head < tail) {
      const DenseIndex a = order[head++];
      for (uint64_t fi = graph.actor_offsets[a]; fi < graph.actor_offsets[a + 1]; ++fi) {
        const DenseIndex f = graph.actor_films[fi];
        if (film_mark[f] == stamp) continue;
        film_mark[f] = stamp;
        for (uint64_t ai = graph.film_offsets[f]; ai < graph.film_offsets[f + 1]; ++ai) {
          const DenseIndex b = graph.film_actors[ai];
          if (actor_mark[b] == stamp) continue;
          actor_mark[b] = stamp;
          distance_[b] = distance_[a] + 1;
          order[tail++] = b;
        }
      }
    }
    return tail;
  };
  for (DenseIndex first = 0; first < graph.actor_count; ++first) {
    if (actor_mark[first] != 0) continue;
    const auto component = static_cast<uint32_t>(slice_begin_.size());
    const DenseIndex landmark =
        component_ends != nullptr ? (*component_ends)[component] - 1 : order[sweep(first) - 1];
    const size_t reached = sweep(landmark);  // from the last actor reached from `first`
    slice_begin_.push_back(count_upto_.size());
    uint64_t count = 0;
    uint64_t sum = 0;
    uint64_t at = 0;  // the landmark distance whose prefix entry comes next
    for (size_t i = 0; i < reached; ++i) {
      const DenseIndex v = order[i];
      component_[v] = component;
      for (; at < distance_[v]; ++at) {
        count_upto_.push_back(count);
        sum_upto_.push_back(sum);
      }
      ++count;
      sum += distance_[v];
    }
    count_upto_.push_back(count);
    sum_upto_.push_back(sum);
  }
  slice_begin_.push_back(count_upto_.size());
}

LandmarkView Landmarks::ViewOf(DenseIndex actor) const {
  const uint32_t c = component_[actor];
  const uint64_t begin = slice_begin_[c];
  return LandmarkView{count_upto_.data() + begin, sum_upto_.data() + begin,
                      slice_begin_[c + 1] - begin - 1, distance_[actor]};
}

uint64_t Landmarks::ComponentSize(DenseIndex actor) const {
  const uint32_t c = component_[actor];
  return count_upto_[slice_begin_[c + 1] - 1];
}
