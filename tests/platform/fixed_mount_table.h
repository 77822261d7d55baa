#pragma once
// A mount table whose rows are given up front.

#include <utility>
#include <vector>

#include "platform/mounts.h"

namespace kestrino {

class FixedMountTable : public MountTable {
 public:
  explicit FixedMountTable(std::vector<MountedFileSystem> rows) : rows_(std::move(rows)) {}
  std::vector<MountedFileSystem> mounted() const override { return rows_; }

 private:
  std::vector<MountedFileSystem> rows_;
};

}  // namespace kestrino
