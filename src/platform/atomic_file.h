#pragma once
// Writes a file through a temporary file beside it, renamed into place on
// commit, so that a failure never destroys the file that was there before.

#include <string>
#include <string_view>

namespace kestrino {

class AtomicFile {
 public:
  /// Creates the temporary file beside `path`. Throws IoError.
  explicit AtomicFile(std::string path);
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  /// Removes the temporary file unless commit() succeeded.
  ~AtomicFile();

  /// Appends bytes. Throws IoError.
  void write(std::string_view bytes);
  /// Flushes, closes and renames the temporary file over `path`. Throws IoError.
  void commit();

 private:
  void flush();

  std::string path_;
  std::string temp_path_;
  int fd_ = -1;
  std::string pending_;
  bool committed_ = false;
};

}  // namespace kestrino
