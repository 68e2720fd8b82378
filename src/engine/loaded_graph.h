// The loaded graph behind the public Graph: the actor and film tables with their lists.
#pragma once

#include "core.h"

namespace actor_centrality {

class Tables {
 public:
  ActorTable actors;
  FilmTable films;
  uint64_t relations = 0;  // relations linked
};

}  // namespace actor_centrality
