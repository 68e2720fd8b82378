// Landmark distances by one breadth-first sweep per component from its last position.
#include "landmarks.h"

Landmarks::Landmarks(const LocalGraph& local)
    : distance_(local.View().actor_count, 0), component_(local.View().actor_count, 0) {
  const Graph& graph = local.View();
  // Components are disjoint, so every actor and film is met by one sweep only.
  std::vector<uint8_t> actor_met(graph.actor_count, 0);
  std::vector<uint8_t> film_met(graph.film_count, 0);
  std::vector<DenseIndex> order;  // the sweep's queue: actors by distance
  order.reserve(graph.actor_count);
  for (const DenseIndex end : local.ComponentEnds()) {
    const auto component = static_cast<uint32_t>(slice_begin_.size());
    const DenseIndex landmark = end - 1;
    order.assign(1, landmark);
    actor_met[landmark] = 1;
    BreadthFirst(
        graph, order, 0,
        [&](DenseIndex f) {
          if (film_met[f] != 0) return false;
          film_met[f] = 1;
          return true;
        },
        [&](DenseIndex b, DenseIndex a) {
          if (actor_met[b] != 0) return false;
          actor_met[b] = 1;
          distance_[b] = distance_[a] + 1;
          return true;
        });
    slice_begin_.push_back(count_upto_.size());
    uint64_t count = 0;
    uint64_t sum = 0;
    uint64_t at = 0;  // the landmark distance whose prefix entry comes next
    for (const DenseIndex v : order) {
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
