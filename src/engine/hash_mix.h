// A strong 64-bit mixer shared by the program and its tools.
#pragma once

#include <cstdint>

namespace actor_centrality {

// The finalizer of splitmix64: a bijection of 64-bit words in which every input bit changes
// every output bit with probability close to one half.
constexpr uint64_t Mix64(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

}  // namespace actor_centrality
