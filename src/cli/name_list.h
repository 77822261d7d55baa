#pragma once
// The entries of a run named in a list instead of found in a folder: the
// file of --files0-from, each name ended by a NUL byte, as `find -print0`
// and `git ls-files -z` write them.

#include <cstdio>
#include <string>

#include "platform/directory_search.h"

namespace kestrino::cli {

/// Reads the names of `list_path` ("-": standard input) one at a time, as
/// the count asks for them, so that a list of millions of names is never
/// held whole. Each name is opened as given, relative to the current folder.
class NameList {
 public:
  explicit NameList(std::string list_path) : list_path_(std::move(list_path)) {}
  NameList(const NameList&) = delete;
  NameList& operator=(const NameList&) = delete;
  ~NameList();

  /// Fills `step` with the next name to count (`folder` null; `name`,
  /// `below` and `path` the name as listed), or with a failure of the list:
  /// it cannot be opened or read, or a name is empty. False at its end;
  /// after a failure to open or read it, the list is over.
  bool next(WalkStep& step);

 private:
  bool open(WalkStep& step);
  Status failure(const std::string& what, int error_number) const;

  std::string list_path_;
  std::FILE* file_ = nullptr;
  bool over_ = false;
  size_t names_read_ = 0;  // the number of the name read last, from 1, for messages
  char* buffer_ = nullptr;  // getdelim's, grown as a longer name needs
  size_t capacity_ = 0;
};

}  // namespace kestrino::cli
