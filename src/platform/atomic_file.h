#pragma once
// Writes a file through a temporary file beside it, renamed into place on
// commit, so that a failure never destroys the file that was there before.
// A symbolic link stays a link: the file it leads to is the one replaced.

#include <string>
#include <string_view>

#include "platform/status.h"

namespace kestrino {

class AtomicFile {
 public:
  /// Prepares to save to `path`; nothing is created before open().
  explicit AtomicFile(std::string path);
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  /// Removes the temporary file unless commit() succeeded.
  ~AtomicFile();

  /// Creates the temporary file beside the file that `path` leads to. It
  /// gets the mode of the file it replaces, or, for a new file, the mode
  /// the process's umask gives.
  Status open();
  /// Appends bytes. After a failure every later call returns that failure.
  Status write(std::string_view bytes);
  /// Writes out, syncs and renames the temporary file over the target, then
  /// syncs the folder so that the rename survives a crash. When only that
  /// last sync fails, the file is saved: the result is then ok() with a
  /// warning (has_warning()) that says it may not survive a crash.
  Status commit();

 private:
  Status flush();
  Status fail(const char* what, int error_number);

  std::string path_;
  std::string target_;
  std::string temp_path_;
  int fd_ = -1;
  std::string pending_;
  Status status_;
  bool committed_ = false;
};

/// For tests only: replaces the sync of a folder after the rename (it
/// returns 0 or an errno value); nullptr restores the real one.
void set_folder_sync_for_testing(int (*sync_folder)(const std::string& folder));

}  // namespace kestrino
