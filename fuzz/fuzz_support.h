#pragma once
// Small helpers shared by the fuzz targets.

#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kestrino::fuzz {

/// Stops the run with a message; libFuzzer then saves the input that did it.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

inline void check(bool holds, const char* what) {
  if (!holds) fail(what);
}

/// Letters a to z folded to A to Z, nothing else: how the program compares
/// words, names and masks. Written here apart from the program's own.
inline unsigned char folded(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

inline bool same_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (folded(a[i]) != folded(b[i])) return false;
  }
  return true;
}

/// A path that reads back `bytes`, held in memory: no disk is touched.
class MemoryFile {
 public:
  explicit MemoryFile(std::string_view bytes) : fd_(::memfd_create("kestrino-fuzz", MFD_CLOEXEC)) {
    check(fd_ >= 0, "memfd_create");
    check(::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "memfd write");
  }
  ~MemoryFile() { ::close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

/// One scratch folder for the whole fuzzing process, in memory where the
/// system has such a folder: files written there are synced on every run.
inline const std::string& scratch_folder() {
  // A plain buffer, still there when the exit handler removes the folder.
  static char made[64];
  static const std::string folder = [] {
    std::snprintf(made, sizeof made, "%s/kestrino-fuzz-XXXXXX",
                  ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    check(::mkdtemp(made) != nullptr, "mkdtemp");
    std::atexit([] { std::system((std::string("rm -rf '") + made + "'").c_str()); });
    return std::string(made);
  }();
  return folder;
}

}  // namespace kestrino::fuzz
