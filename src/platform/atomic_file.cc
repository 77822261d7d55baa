#include "platform/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/io_error.h"

namespace kestrino {
namespace {

constexpr size_t kFlushAt = 64 * 1024;
// The kernel's own bound on links followed in one path.
constexpr int kMaxLinkHops = 40;

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The text of the link at `path`; false when it is not a link.
bool read_link(const std::string& path, std::string& text) {
  std::string buf(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < buf.size()) {
      text.assign(buf.data(), static_cast<size_t>(n));
      return true;
    }
    buf.resize(buf.size() * 2);
  }
}

// The kernel's link protection (fs.protected_symlinks): in a sticky folder
// that everyone may write, such as /tmp, a link is followed only when it
// belongs to the user or to the folder's owner, so that nobody can plant a
// link there that leads another user's save to a file of their choice.
// Links followed by hand step around the kernel: the rule is applied here.
bool may_follow(const std::string& link) {
  struct stat folder, st;
  if (::stat(folder_of(link).c_str(), &folder) != 0 || ::lstat(link.c_str(), &st) != 0) return true;
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || st.st_uid == ::geteuid() || st.st_uid == folder.st_uid;
}

// Follows links one at a time, as the kernel would, to the file they lead
// to; that file need not exist yet (a dangling link is written through).
// Returns 0 or the errno value the kernel would give.
int follow_links(const std::string& path, std::string& target) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    std::string link;
    if (!read_link(current, link)) {
      target = current;
      return 0;
    }
    if (!may_follow(current)) return EACCES;
    current = link.front() == '/' ? link : folder_of(current) + "/" + link;
  }
  return ELOOP;
}

std::string random_suffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[8] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    static unsigned counter = 0;
    const unsigned mix = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter;
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] ^= static_cast<unsigned char>(mix >> (i % 4 * 8));
  }
  std::string suffix;
  for (unsigned char b : bytes) suffix += kLetters[b % (sizeof kLetters - 1)];
  return suffix;
}

// Syncs a folder so that a rename in it is on disk. Some file systems
// cannot sync a folder; they say so with EINVAL.
int sync_folder_on_disk(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int result = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  ::close(fd);
  return result;
}

int (*sync_folder)(const std::string& folder) = sync_folder_on_disk;

bool same_file(const struct stat& st, int fd) {
  struct stat other;
  return ::fstat(fd, &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino;
}

bool written_in_place(mode_t mode) { return S_ISCHR(mode) || S_ISFIFO(mode); }

// The temporary files that exist now, for a signal's handler to remove:
// it may only read memory set up beforehand and call unlink(). A few slots
// serve, since a process saves one file at a time, or two at most (a
// report on its thread while the window saves its list).
struct TemporarySlot {
  std::atomic<int> state{0};  // kFree, kFilling or kArmed
  char path[PATH_MAX];        // absolute: the process may change its folder
};
constexpr int kFree = 0, kFilling = 1, kArmed = 2;
static_assert(std::atomic<int>::is_always_lock_free, "read by a signal handler");
TemporarySlot temporary_slots[8];

constexpr int kCleanedSignals[] = {SIGHUP, SIGINT, SIGTERM};

std::string absolute_path(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  char here[PATH_MAX];
  if (::getcwd(here, sizeof here) == nullptr) return path;
  return std::string(here) + "/" + path;
}

// The slot that now holds `path`, or -1 when none is free or the path is
// too long for one (the file then stays should a signal come).
int arm_temporary(const std::string& path) {
  const std::string absolute = absolute_path(path);
  if (absolute.size() >= PATH_MAX) return -1;
  for (int i = 0; i < static_cast<int>(std::size(temporary_slots)); ++i) {
    TemporarySlot& slot = temporary_slots[i];
    int expected = kFree;
    if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(slot.path, absolute.c_str(), absolute.size() + 1);
    slot.state.store(kArmed);
    return i;
  }
  return -1;
}

void disarm_temporary(int slot) {
  if (slot >= 0) temporary_slots[slot].state.store(kFree);
}

extern "C" void remove_temporaries_then_die(int signal_number) {
  for (TemporarySlot& slot : temporary_slots) {
    if (slot.state.load() == kArmed) ::unlink(slot.path);
  }
  // Ends the process as the signal would have: a shell or a parent sees
  // the signal, not an exit status made up for it.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// The cleaned signals held back while a temporary file is made and armed:
// one coming between would leave the file behind.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int s : kCleanedSignals) sigaddset(&held, s);
    ::pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

}  // namespace

void remove_temporary_files_on_signals() {
  struct sigaction action {};
  action.sa_handler = remove_temporaries_then_die;
  sigemptyset(&action.sa_mask);
  for (const int s : kCleanedSignals) sigaddset(&action.sa_mask, s);
  for (const int s : kCleanedSignals) {
    struct sigaction before {};
    // A signal ignored on purpose (nohup, a background job) stays ignored.
    if (::sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
}

void set_folder_sync_for_testing(int (*sync)(const std::string& folder)) {
  sync_folder = sync != nullptr ? sync : sync_folder_on_disk;
}

AtomicFile::AtomicFile(std::string path, FifoUse fifo) : path_(std::move(path)), fifo_(fifo) {}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0 && mode_ != Mode::own_stream) ::close(fd_);
  if (!committed_ && !temp_path_.empty()) ::unlink(temp_path_.c_str());
  disarm_temporary(temp_slot_);
}

Status AtomicFile::fail(const char* what, int error_number) {
  if (status_.ok()) status_ = io_failure(what, path_, error_number);
  return status_;
}

Status AtomicFile::open() {
  if (const int error_number = follow_links(path_, target_); error_number == EACCES) {
    return fail("Will not follow a link of another user in a shared folder", EACCES);
  } else if (error_number != 0) {
    return fail("Cannot create file", error_number);
  }
  // What the path names, as the kernel resolves it: /dev/stdout on a pipe
  // leads through a link whose text ("pipe:[N]") names no file.
  struct stat st;
  if (::stat(path_.c_str(), &st) != 0) return create_temporary();
  // A shell may have opened the file behind standard output for the
  // process: replacing it would lose what the process writes there after.
  for (const int own : {STDOUT_FILENO, STDERR_FILENO}) {
    if (same_file(st, own)) {
      fd_ = own;
      mode_ = Mode::own_stream;
      return status_;
    }
  }
  if (S_ISREG(st.st_mode)) return create_temporary();
  if (S_ISDIR(st.st_mode)) return fail("Cannot save over a folder", EISDIR);
  if (S_ISBLK(st.st_mode)) return fail("Will not write over the block device", EPERM);
  if (S_ISSOCK(st.st_mode)) return fail("Cannot save to the socket", EOPNOTSUPP);
  if (S_ISFIFO(st.st_mode) && fifo_ == FifoUse::refuse) {
    return fail("Will not wait for a program to read the FIFO", EAGAIN);
  }
  return open_in_place();
}

// A device or a FIFO is never replaced: a regular file in place of
// /dev/null would break every program of the system that writes there.
Status AtomicFile::open_in_place() {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) return fail("Cannot open file", errno);
  struct stat st;
  if (::fstat(fd_, &st) != 0) return fail("Cannot open file", errno);
  // Swapped for something else between the look and the open.
  if (!written_in_place(st.st_mode)) return fail("Cannot open file", EAGAIN);
  mode_ = Mode::in_place;
  return status_;
}

Status AtomicFile::create_temporary() {
  const std::string folder = folder_of(target_);
  // A fixed prefix, not the target's name: that name may already be as long
  // as a name can be.
  const std::string prefix = (folder == "/" ? "" : folder) + "/.kestrino.tmp-";
  // Created with 0666 so that the kernel applies the umask (and a folder's
  // default ACL): reading the umask would mean changing it, which races
  // with every other thread that creates a file.
  const SignalsHeld held;
  for (int attempt = 0; fd_ < 0; ++attempt) {
    temp_path_ = prefix + random_suffix();
    fd_ = ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && (errno != EEXIST || attempt == 100)) {
      const int error_number = errno;
      temp_path_.clear();
      return fail("Cannot create file", error_number);
    }
  }
  temp_slot_ = arm_temporary(temp_path_);
  struct stat st;
  if (::stat(target_.c_str(), &st) == 0 && ::fchmod(fd_, st.st_mode & 07777) != 0) {
    return fail("Cannot set the permissions of file", errno);
  }
  return status_;
}

Status AtomicFile::write(std::string_view bytes) {
  if (!status_.ok()) return status_;
  pending_.append(bytes);
  if (pending_.size() >= kFlushAt) return flush();
  return status_;
}

Status AtomicFile::flush() {
  if (fd_ < 0) return fail("Cannot write file", EBADF);
  size_t done = 0;
  while (done < pending_.size()) {
    const ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("Cannot write file", errno);
    }
    done += static_cast<size_t>(n);
  }
  pending_.clear();
  return status_;
}

Status AtomicFile::commit() {
  if (!status_.ok() || !flush().ok()) return status_;
  if (mode_ == Mode::own_stream) {
    committed_ = true;
    return status_;
  }
  const int fd = fd_;
  fd_ = -1;
  if (mode_ == Mode::in_place) {
    committed_ = true;
    if (::close(fd) != 0) return fail("Cannot write file", errno);
    return status_;
  }
  if (::fsync(fd) != 0 && errno != EINVAL) {
    const int error_number = errno;
    ::close(fd);
    return fail("Cannot write file", error_number);
  }
  if (::close(fd) != 0) return fail("Cannot write file", errno);
  if (::rename(temp_path_.c_str(), target_.c_str()) != 0) return fail("Cannot replace file", errno);
  committed_ = true;
  disarm_temporary(temp_slot_);
  temp_slot_ = -1;
  // The file is in place and every later read sees it: only a crash could
  // still undo the rename. That is worth a word, not a failed save.
  if (const int error_number = sync_folder(folder_of(target_)); error_number != 0) {
    return Status::warning(error_number,
                           io_message("Saved, but a crash could still lose the file", path_, error_number));
  }
  return status_;
}

}  // namespace kestrino
