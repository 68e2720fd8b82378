// The fingerprint of the loaded graph: every word of both tables chained through Mix64.
#include "fingerprint.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "hash_mix.h"

namespace actor_centrality {

namespace {

// Chains words into one hash: each word is mixed with the hash so far, so that order matters and
// a change anywhere changes the result with overwhelming probability.
class WordHash {
 public:
  void Add(uint64_t word) { hash_ = Mix64(hash_ ^ Mix64(word + kOffset)); }

  // The length first, so that moving a byte from one name to the next changes the hash.
  void AddBytes(std::string_view bytes) {
    Add(bytes.size());
    for (size_t at = 0; at < bytes.size(); at += sizeof(uint64_t)) {
      uint64_t word = 0;
      std::memcpy(&word, bytes.data() + at, std::min(sizeof word, bytes.size() - at));
      Add(word);
    }
  }

  template <class Record>
  void AddTable(const IdTable<Record>& table) {
    Add(table.Count());
    for (DenseIndex i = 0; i < table.Count(); ++i) {
      Add(static_cast<uint32_t>(table.IdAt(i)));
      AddBytes(table.NameAt(i));
      const std::span<const int32_t> list = table.ListAt(i);
      Add(list.size());
      for (const int32_t id : list) Add(static_cast<uint32_t>(id));
    }
  }

  uint64_t Value() const { return hash_; }

 private:
  static constexpr uint64_t kOffset = 0x9E3779B97F4A7C15ULL;  // so that a zero word still mixes
  uint64_t hash_ = 0;
};

}  // namespace

GraphFingerprint Fingerprint(const ActorTable& actors, const FilmTable& films) {
  GraphFingerprint fingerprint;
  fingerprint.actors = actors.Count();
  fingerprint.films = films.Count();
  for (DenseIndex i = 0; i < actors.Count(); ++i) fingerprint.relations += actors.ListAt(i).size();
  WordHash hash;
  hash.AddTable(actors);
  hash.AddTable(films);
  fingerprint.hash = hash.Value();
  return fingerprint;
}

}  // namespace actor_centrality
