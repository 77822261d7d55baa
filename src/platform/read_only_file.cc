#include "platform/read_only_file.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrino {

namespace {

Status from_errno(int error_number) { return Status::failure(error_number, std::strerror(error_number)); }

Status refuse_kind(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return from_errno(EISDIR);
  return Status::failure(0, "not a regular file");
}

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

Status open_regular_file(int folder_fd, const std::string& name, FileDescriptor& file) {
  uint64_t size = 0;
  return open_regular_file(folder_fd, name, file, size);
}

Status open_regular_file(int folder_fd, const std::string& name, FileDescriptor& file, uint64_t& size) {
  FileId id;
  return open_regular_file(folder_fd, name, file, size, id);
}

Status open_regular_file(int folder_fd, const std::string& name, FileDescriptor& file, uint64_t& size,
                         FileId& id, bool listed_regular) {
  // Look before opening, so that a FIFO or a device is never opened. A
  // name listed as a regular file is opened at once: in a tree of small
  // files the look is one call to the system in five.
  struct stat st;
  if (!listed_regular) {
    if (::fstatat(folder_fd, name.c_str(), &st, 0) != 0) return from_errno(errno);
    if (!S_ISREG(st.st_mode)) return refuse_kind(st);
  }
  // O_NONBLOCK: should the entry have been swapped for a FIFO since, open
  // must not hang; the fstat of what was opened then refuses it.
  FileDescriptor opened(::openat(folder_fd, name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!opened.is_open()) return from_errno(errno);
  if (::fstat(opened.get(), &st) != 0) return from_errno(errno);
  if (!S_ISREG(st.st_mode)) return refuse_kind(st);
  file = std::move(opened);
  size = static_cast<uint64_t>(st.st_size);
  id = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return {};
}

size_t free_file_descriptors() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  size_t open = 0;
  if (DIR* fds = ::opendir("/proc/self/fd")) {
    while (const dirent* e = ::readdir(fds)) {
      if (e->d_name[0] != '.') ++open;
    }
    ::closedir(fds);
  }
  const size_t most = limit.rlim_cur == RLIM_INFINITY ? static_cast<size_t>(-1) / 2 : limit.rlim_cur;
  return most > open ? most - open : 0;
}

Status read_block(const FileDescriptor& file, uint8_t* buffer, size_t size, size_t& got) {
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer, size);
    if (n >= 0) {
      got = static_cast<size_t>(n);
      return {};
    }
    if (errno != EINTR) return from_errno(errno);
  }
}

Status read_block_at(const FileDescriptor& file, uint64_t offset, uint8_t* buffer, size_t size, size_t& got) {
  for (;;) {
    const ssize_t n = ::pread(file.get(), buffer, size, static_cast<off_t>(offset));
    if (n >= 0) {
      got = static_cast<size_t>(n);
      return {};
    }
    if (errno != EINTR) return from_errno(errno);
  }
}

Status file_size(const FileDescriptor& file, uint64_t& size) {
  struct stat st;
  if (::fstat(file.get(), &st) != 0) return from_errno(errno);
  size = static_cast<uint64_t>(st.st_size);
  return {};
}

}  // namespace kestrino
