// A fingerprint of the loaded graph: the counts of actors, films and relations and a 64-bit hash
// over both tables as stored (ids in order, names' bytes, each actor's film list and each film's
// actor list in stored order). Processes that compare fingerprints before ranking know whether
// they hold the same graph without sending it.
#pragma once

#include <cstdint>

#include "core.h"

namespace actor_centrality {

struct GraphFingerprint {
  uint64_t actors = 0;
  uint64_t films = 0;
  uint64_t relations = 0;  // the entries of the actors' film lists
  uint64_t hash = 0;

  bool operator==(const GraphFingerprint&) const = default;
};

GraphFingerprint Fingerprint(const ActorTable& actors, const FilmTable& films);

}  // namespace actor_centrality
