// The actor and film tables: the graph as loaded, which every stage reads.
//
// A table maps a 32-bit id to a record (a name and a list of ids of the other side) and is stored
// column-wise: ids sorted ascending in one array (binary search, ascending iteration), the names in
// one byte arena, and the lists as CSR arrays. Each list is kept twice, as ids (what the records
// show) and as dense positions in the other table (what the ranking scans walk). A record handed
// out by a find is a view into those arrays.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace actor_centrality {

struct Actor {
  std::string_view name;
  std::span<const int32_t> films;
};

struct Film {
  std::string_view name;
  std::span<const int32_t> actors;
};

// Dense position of a record in its table: 0 for the smallest id, Count() - 1 for the largest.
using DenseIndex = uint32_t;

// Ordered table from id to record. Records are stored (Store) and the table is then sealed (Seal)
// before anything reads it; the lists are assigned once, after the last store (AssignLists).
template <class Record>
class IdTable {
 public:
  // Adds a record under `id`, or replaces the one already there whole: its name by `name` and its
  // list by the empty list. Takes effect at the next Seal.
  void Store(int32_t id, std::string_view name);
  // Room for `bytes` more bytes of names, so that a large list is stored without regrowing.
  void ReserveNames(uint64_t bytes) { name_bytes_.reserve(name_bytes_.size() + bytes); }
  // Orders the stored records by id; of several stores with one id the last wins.
  void Seal();

  bool Contains(int32_t id) const { return IndexOf(id).has_value(); }
  std::optional<DenseIndex> IndexOf(int32_t id) const;
  // The record of `id`, which must be present; never inserts.
  Record Find(int32_t id) const;
  uint64_t Count() const { return ids_.size(); }

  int32_t IdAt(DenseIndex index) const { return ids_[index]; }
  std::span<const int32_t> Ids() const { return ids_; }
  std::string_view NameAt(DenseIndex index) const;
  // The list as ids; not to be called once ReleaseIdLists has run.
  std::span<const int32_t> ListAt(DenseIndex index) const;
  // The same list as dense positions in the other table.
  std::span<const DenseIndex> DenseListAt(DenseIndex index) const;
  Record At(DenseIndex index) const { return Record{NameAt(index), ListAt(index)}; }
  // The name of the record of `id`, which must be present.
  std::string_view NameOf(int32_t id) const;

  // Frees the lists as ids, which only the records show (the listing, the graph's fingerprint):
  // the scans walk the dense positions. ListAt, At and Find are not to be called afterwards.
  void ReleaseIdLists();

  // Every list as CSR arrays over dense positions: record i's list is
  // targets[offsets[i] .. offsets[i + 1]).
  struct DenseCsr {
    std::span<const uint64_t> offsets;
    std::span<const DenseIndex> targets;
  };
  DenseCsr DenseLists() const { return DenseCsr{list_begin_, list_dense_}; }

  // Sets every record's list from pairs (owner[i] gets other_id[i], in pair order), stably.
  void AssignLists(std::span<const DenseIndex> owner, std::span<const int32_t> other_id,
                   std::span<const DenseIndex> other_index);

  // First record in ascending id order whose name equals `name` byte for byte; -1 if none.
  int32_t FindByName(std::string_view name) const;

 private:
  struct Staged {
    int32_t id;
    uint64_t name_begin;
    uint64_t name_size;
  };
  void RequireSealed() const;

  std::string name_bytes_;
  std::vector<Staged> staged_;  // stores since the last Seal
  bool sealed_ = true;

  std::vector<int32_t> ids_;
  std::vector<uint64_t> name_begin_;
  std::vector<uint64_t> name_size_;
  bool lists_assigned_ = false;
  bool id_lists_released_ = false;
  std::vector<uint64_t> list_begin_ = {0};  // Count() + 1 offsets into the two list arrays
  std::vector<int32_t> list_ids_;
  std::vector<DenseIndex> list_dense_;
};

using ActorTable = IdTable<Actor>;
using FilmTable = IdTable<Film>;

}  // namespace actor_centrality
