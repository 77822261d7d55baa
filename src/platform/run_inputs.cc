/*
 * Records each input file of a run by device and inode, taken from an open descriptor, a saved
 * FileId or a path, and later checks an output path against that set. An output that stat cannot
 * resolve passes, and so does every output when nothing was recorded.
 */
#include "platform/run_inputs.h"

#include <sys/stat.h>

#include <cerrno>

namespace kestrino {

void RunInputs::add(dev_t dev, ino_t ino, Role role) {
  // The dictionary is the clearer name for a file that is both.
  const auto [it, added] = files_.emplace(Id{dev, ino}, role);
  // emplace keeps the role stored first, so only a later dictionary role replaces an entry role,
  // never the reverse.
  if (!added && role == Role::dictionary) it->second = role;
}

void RunInputs::add_open(int fd, Role role) {
  struct stat st;
  // A descriptor that fstat fails on adds nothing, silently.
  if (::fstat(fd, &st) == 0) add(st.st_dev, st.st_ino, role);
}

void RunInputs::add_path(const std::string& path, Role role) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) add(st.st_dev, st.st_ino, role);
}

Status RunInputs::check_output(const std::string& output) const {
  struct stat st;
  if (files_.empty() || ::stat(output.c_str(), &st) != 0) return {};
  const auto found = files_.find(Id{st.st_dev, st.st_ino});
  if (found == files_.end()) return {};
  const char* what = found->second == Role::dictionary ? "the dictionary" : "an entry";
  return Status::failure(EEXIST, "Will not write over '" + output + "': it is " + what + " of the run");
}

}  // namespace kestrino
