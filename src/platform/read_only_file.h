#pragma once
// Opening a file for reading only when it is a regular file, and reading it
// in blocks: the one place where the counters and the dictionary loader open
// what they read.

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/status.h"

namespace kestrino {

/// Owns one open file descriptor and closes it when it goes.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

/// Opens `name`, relative to the open folder `folder_fd` (AT_FDCWD: to the
/// current folder; an absolute name ignores it), for reading, symbolic links
/// followed. Only a regular file is opened: any other kind is refused
/// without being opened, since opening a FIFO or a device can block or act.
/// On failure the message is the bare reason ("Is a directory", "not a
/// regular file", or the system's text for errno), and the error number is
/// 0 for "not a regular file".
Status open_regular_file(int folder_fd, const std::string& name, FileDescriptor& file);
/// The same, with the size the file had when opened.
Status open_regular_file(int folder_fd, const std::string& name, FileDescriptor& file, uint64_t& size);
/// The file a descriptor was open on, known by device and inode.
struct FileId {
  uint64_t dev = 0;
  uint64_t ino = 0;
};
/// The same, with the size and the identity of the file opened.
/// `listed_regular`: the folder's listing gave it as a regular file, so it
/// is not looked at before it is opened; should it have been swapped for
/// another kind since, the open does not wait and what was opened is
/// refused all the same.
Status open_regular_file(int folder_fd, const std::string& name, FileDescriptor& file, uint64_t& size,
                         FileId& id, bool listed_regular = false);

/// Descriptors this process may still open: its limit less those open now.
size_t free_file_descriptors();

/// Reads the next block of up to `size` bytes into `buffer`; `got` is 0 at
/// the end of the file. A read cut short by a signal is retried. On failure
/// the message is the system's text for errno.
Status read_block(const FileDescriptor& file, uint8_t* buffer, size_t size, size_t& got);

/// The same from byte `offset` of the file, leaving its position alone, so
/// that several threads can read parts of one open file at once.
Status read_block_at(const FileDescriptor& file, uint64_t offset, uint8_t* buffer, size_t size, size_t& got);

/// The size in bytes of the open file, as it stands now.
Status file_size(const FileDescriptor& file, uint64_t& size);

}  // namespace kestrino
