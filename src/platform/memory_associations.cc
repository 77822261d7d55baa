/*
 * Keeps keys and their default values in memory by full path; each successful open_key hands out a
 * new number, and the counters and close order record how keys were used.
 */
#include "platform/associations.h"

namespace kestrino {

void MemoryAssociationStore::add(const std::string& path, std::optional<std::string> value) {
  keys_[path] = std::move(value);
}

std::optional<AssociationStore::Key> MemoryAssociationStore::open_key(Key parent,
                                                                      const std::string& path) {
  std::string full = path;
  if (parent != root) {
    const auto it = open_.find(parent);
    if (it == open_.end()) return std::nullopt;
    // A child's full path is its parent's path, a backslash, then its own name: A and B give A\B.
    full = it->second + "\\" + path;
  }
  if (!keys_.count(full)) return std::nullopt;
  ++opened_;
  open_[next_] = full;
  return next_++;
}

std::optional<std::string> MemoryAssociationStore::default_value(Key key) {
  const auto it = open_.find(key);
  if (it == open_.end()) return std::nullopt;
  return keys_.at(it->second);
}

void MemoryAssociationStore::close_key(Key key) {
  const auto it = open_.find(key);
  if (it == open_.end()) return;
  ++closed_;
  close_order_.push_back(it->second);
  open_.erase(it);
}

}  // namespace kestrino
