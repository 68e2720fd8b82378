// Actor and film tables.
#include "core.h"

#include <algorithm>
#include <stdexcept>

namespace actor_centrality {

// The staged entry holds an offset into the name arena rather than a view, because a later append
// may move the bytes. Replacing an id leaves its old name's bytes in the arena, merely
// unreferenced. Stores are refused once lists are assigned, since a new id would shift the dense
// positions that the lists hold.
template <class Record>
void IdTable<Record>::Store(int32_t id, std::string_view name) {
  if (lists_assigned_) throw std::logic_error("record stored after the lists were assigned");
  const uint64_t begin = name_bytes_.size();
  name_bytes_.append(name);
  staged_.push_back(Staged{id, begin, name.size()});
  sealed_ = false;
}

template <class Record>
void IdTable<Record>::Seal() {
  if (sealed_) return;
  // Merge the records already sealed with the new stores; a later store of an id replaces an
  // earlier one, so after a stable sort by id the last of each run of equal ids wins.
  std::vector<Staged> all;
  all.reserve(ids_.size() + staged_.size());
  for (size_t i = 0; i < ids_.size(); ++i)
    all.push_back(Staged{ids_[i], name_begin_[i], name_size_[i]});
  all.insert(all.end(), staged_.begin(), staged_.end());
  staged_.clear();
  staged_.shrink_to_fit();
  const auto by_id = [](const Staged& x, const Staged& y) { return x.id < y.id; };
  // The check spares the sort when ids already arrive in ascending order; equal neighbours count
  // as sorted, and their store order is what the loop below relies on.
  if (!std::is_sorted(all.begin(), all.end(), by_id))
    std::stable_sort(all.begin(), all.end(), by_id);

  ids_.clear();
  name_begin_.clear();
  name_size_.clear();
  for (size_t i = 0; i < all.size(); ++i) {
    // Storing 7 "A", 3 "B", 7 "C" sorts to 3 "B", 7 "A", 7 "C"; the middle entry is skipped
    // because its successor has the same id, leaving ids 3, 7 with names "B", "C".
    if (i + 1 < all.size() && all[i + 1].id == all[i].id) continue;
    ids_.push_back(all[i].id);
    name_begin_.push_back(all[i].name_begin);
    name_size_.push_back(all[i].name_size);
  }
  ids_.shrink_to_fit();
  name_begin_.shrink_to_fit();
  name_size_.shrink_to_fit();
  list_begin_.assign(ids_.size() + 1, 0);  // every list empty until assigned
  sealed_ = true;
}

template <class Record>
void IdTable<Record>::RequireSealed() const {
  if (!sealed_) throw std::logic_error("table read before it was sealed");
}

template <class Record>
std::optional<DenseIndex> IdTable<Record>::IndexOf(int32_t id) const {
  RequireSealed();
  const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
  if (it == ids_.end() || *it != id) return std::nullopt;
  return static_cast<DenseIndex>(it - ids_.begin());
}

template <class Record>
Record IdTable<Record>::Find(int32_t id) const {
  const auto index = IndexOf(id);
  if (!index) throw std::out_of_range("id not in table");
  return At(*index);
}

// The view points into the name arena, so a later Store or ReserveNames that regrows it leaves the
// view dangling.
template <class Record>
std::string_view IdTable<Record>::NameAt(DenseIndex index) const {
  return std::string_view(name_bytes_).substr(name_begin_[index], name_size_[index]);
}

template <class Record>
std::string_view IdTable<Record>::NameOf(int32_t id) const {
  const auto index = IndexOf(id);
  if (!index) throw std::out_of_range("id not in table");
  return NameAt(*index);
}

template <class Record>
void IdTable<Record>::ReleaseIdLists() {
  // Assigning a new vector gives the memory back, whereas clear() would keep the capacity. The
  // offsets stay, as the dense lists still need them.
  list_ids_ = std::vector<int32_t>();
  id_lists_released_ = true;
}

template <class Record>
std::span<const int32_t> IdTable<Record>::ListAt(DenseIndex index) const {
  if (id_lists_released_) throw std::logic_error("a list read as ids after they were released");
  return std::span<const int32_t>(list_ids_).subspan(list_begin_[index],
                                                     list_begin_[index + 1] - list_begin_[index]);
}

template <class Record>
std::span<const DenseIndex> IdTable<Record>::DenseListAt(DenseIndex index) const {
  return std::span<const DenseIndex>(list_dense_)
      .subspan(list_begin_[index], list_begin_[index + 1] - list_begin_[index]);
}

// The three spans run in parallel and have equal length; each owner must be below Count(), as it
// indexes the offsets unchecked.
template <class Record>
void IdTable<Record>::AssignLists(std::span<const DenseIndex> owner,
                                  std::span<const int32_t> other_id,
                                  std::span<const DenseIndex> other_index) {
  RequireSealed();
  lists_assigned_ = true;
  // Counting sort by owner: stable, so each list keeps the order of the pairs.
  list_begin_.assign(ids_.size() + 1, 0);
  // Counting one place to the right makes the running sum yield starts. With three records and
  // owners 1, 0, 1 the counts 0, 1, 2, 0 become offsets 0, 1, 3, 3, and the pairs land in slots 1,
  // 0, 2.
  for (const DenseIndex o : owner) ++list_begin_[o + 1];
  for (size_t i = 1; i < list_begin_.size(); ++i) list_begin_[i] += list_begin_[i - 1];
  // The write cursors are a copy because they advance, while list_begin_ must keep the starts.
  std::vector<uint64_t> next(list_begin_.begin(), list_begin_.end() - 1);
  list_ids_.assign(owner.size(), 0);
  list_dense_.assign(owner.size(), 0);
  for (size_t i = 0; i < owner.size(); ++i) {
    const uint64_t slot = next[owner[i]]++;
    list_ids_[slot] = other_id[i];
    list_dense_[slot] = other_index[i];
  }
}

template <class Record>
int32_t IdTable<Record>::FindByName(std::string_view name) const {
  RequireSealed();
  for (DenseIndex i = 0; i < ids_.size(); ++i) {
    if (NameAt(i) == name) return ids_[i];
  }
  return -1;
}

// The member bodies are defined in this source file, so a table of another record type needs its
// own instantiation here to link.
template class IdTable<Actor>;
template class IdTable<Film>;

}  // namespace actor_centrality
