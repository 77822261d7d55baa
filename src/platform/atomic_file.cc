#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/io_error.h"

namespace kestrino {
namespace {

constexpr size_t kFlushAt = 64 * 1024;

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
  const size_t slash = path_.rfind('/');
  const std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  const std::string folder = folder_of(path_);
  std::string pattern = (folder == "/" ? "" : folder) + "/." + base + ".tmp-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) throw IoError(io_message("Cannot create file", path_, errno));
  temp_path_.assign(name.data());
  // Keep the permissions of the file being replaced; a new file gets the
  // usual ones for this user (mkostemp creates 0600).
  struct stat st;
  mode_t mode = 0666;
  if (::stat(path_.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  ::fchmod(fd_, mode);
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_path_.empty()) ::unlink(temp_path_.c_str());
}

void AtomicFile::write(std::string_view bytes) {
  pending_.append(bytes);
  if (pending_.size() >= kFlushAt) flush();
}

void AtomicFile::flush() {
  size_t done = 0;
  while (done < pending_.size()) {
    const ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IoError(io_message("Cannot write file", path_, errno));
    }
    done += static_cast<size_t>(n);
  }
  pending_.clear();
}

void AtomicFile::commit() {
  flush();
  if (::fsync(fd_) != 0 && errno != EINVAL) throw IoError(io_message("Cannot write file", path_, errno));
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw IoError(io_message("Cannot write file", path_, errno));
  if (::rename(temp_path_.c_str(), path_.c_str()) != 0) {
    throw IoError(io_message("Cannot replace file", path_, errno));
  }
  committed_ = true;
}

}  // namespace kestrino
