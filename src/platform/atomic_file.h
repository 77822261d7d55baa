#pragma once
// Writes a file through a temporary file beside it, renamed into place on
// commit, so that a failure never destroys the file that was there before.
// A symbolic link stays a link: the file it leads to is the one replaced.
// What cannot be replaced is written in place: a character device or a
// FIFO (a terminal, /dev/null, a pipe's reader), and the process's own
// standard output or error, whose file a shell may have opened for it.

#include <string>
#include <string_view>

#include "platform/status.h"

namespace kestrino {

/// What saving does with a FIFO: write to it for the reader at the other
/// end, or refuse it, where nothing would read it and waiting is no option.
enum class FifoUse { write, refuse };

class AtomicFile {
 public:
  /// Prepares to save to `path`; nothing is created before open().
  explicit AtomicFile(std::string path, FifoUse fifo = FifoUse::write);
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  /// Removes the temporary file unless commit() succeeded.
  ~AtomicFile();

  /// Creates the temporary file beside the file that `path` leads to. It
  /// gets the mode of the file it replaces, or, for a new file, the mode
  /// the process's umask gives. A character device, a FIFO or the process's
  /// standard output or error is opened for writing in place instead; a
  /// folder, a block device and a socket are refused. A link of another
  /// user in a sticky folder that everyone may write is not followed
  /// (EACCES), as the kernel's link protection would have it.
  Status open();
  /// Appends bytes. After a failure every later call returns that failure.
  Status write(std::string_view bytes);
  /// Writes out, syncs and renames the temporary file over the target, then
  /// syncs the folder so that the rename survives a crash. When only that
  /// last sync fails, the file is saved: the result is then ok() with a
  /// warning (has_warning()) that says it may not survive a crash.
  Status commit();

 private:
  enum class Mode { replace, in_place, own_stream };

  Status open_in_place();
  Status create_temporary();
  Status flush();
  Status fail(const char* what, int error_number);

  std::string path_;
  FifoUse fifo_;
  Mode mode_ = Mode::replace;
  std::string target_;
  std::string temp_path_;
  int fd_ = -1;
  int temp_slot_ = -1;  // where a signal's handler finds the temporary file
  std::string pending_;
  Status status_;
  bool committed_ = false;
};

/// Makes SIGHUP, SIGINT and SIGTERM remove every temporary file that an
/// AtomicFile of the process holds, then end the process as the signal
/// does by default. A signal the process ignores stays ignored. For the
/// programs' entry points, once, before anything is saved.
void remove_temporary_files_on_signals();

/// For tests only: replaces the sync of a folder after the rename (it
/// returns 0 or an errno value); nullptr restores the real one.
void set_folder_sync_for_testing(int (*sync_folder)(const std::string& folder));

}  // namespace kestrino
