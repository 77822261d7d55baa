#pragma once
// A throw-away folder for one test. It goes, with everything in it, when the
// object goes out of scope: also when a failed ASSERT leaves the test early,
// and also when the test took the permissions away from something inside.

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace kestrino {

class TempDir {
 public:
  /// Where the folder goes: the system's temporary folder, or memory.
  enum class Place { temporary, memory };

  /// In memory, a file's holes read from one zero page: a sparse file of
  /// gigabytes costs nothing there, while a disk fills the page cache with
  /// them first. Without such a file system, the temporary folder serves.
  explicit TempDir(Place place = Place::temporary) {
    const bool in_memory = place == Place::memory && ::access("/dev/shm", W_OK | X_OK) == 0;
    const std::filesystem::path base = in_memory ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "kestrino-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::system_error(errno, std::generic_category(), "cannot make a test folder");
    }
    path_ = pattern;
  }
  ~TempDir() {
    make_removable(path_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  /// The folder, without a trailing "/".
  const std::string& path() const { return path_; }
  /// The full path of `name` inside the folder.
  std::string at(const std::string& name) const { return path_ + "/" + name; }

  /// Writes `bytes` exactly to `name` inside the folder; returns its path.
  std::string write(const std::string& name, const std::string& bytes) const {
    const std::string file = at(name);
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
  /// The exact bytes of `name` inside the folder ("" when it is missing).
  std::string read(const std::string& name) const {
    std::ifstream in(at(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  // remove_all cannot enter a folder without read and execute permission.
  static void make_removable(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) make_removable(it->path());
    }
  }

  std::string path_;
};

}  // namespace kestrino
