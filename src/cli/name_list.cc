/*
 * Implements NameList, which reads the NUL-ended names lazily with getdelim and opens the list on
 * the first call to next. Each call clears `step`, then yields a name, a failure status, or false
 * at the end. A failure to open or read sets over_, so every later call returns false; an empty
 * name is reported but reading goes on.
 */
#include "cli/name_list.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kestrino::cli {

NameList::~NameList() {
  // Standard input was not opened here, so it is left open.
  if (file_ != nullptr && file_ != stdin) std::fclose(file_);
  std::free(buffer_);
}

Status NameList::failure(const std::string& what, int error_number) const {
  return Status::failure(error_number, what + ": " + std::strerror(error_number));
}

bool NameList::open(WalkStep& step) {
  if (list_path_ == "-") {
    file_ = stdin;
    return true;
  }
  file_ = std::fopen(list_path_.c_str(), "rbe");
  if (file_ != nullptr) return true;
  step.status = failure("cannot open '" + list_path_ + "' for reading", errno);
  over_ = true;
  return false;
}

bool NameList::next(WalkStep& step) {
  step = WalkStep{};
  if (over_) return false;
  // True with a failure in `step`, so the caller reports it; over_ is set, so the next call ends
  // the list.
  if (file_ == nullptr && !open(step)) return true;
  errno = 0;
  const ssize_t n = ::getdelim(&buffer_, &capacity_, '\0', file_);
  if (n < 0) {
    over_ = true;
    // A negative count without a stream error is the end of the list.
    if (!std::ferror(file_)) return false;
    step.status = failure("cannot read '" + list_path_ + "'", errno != 0 ? errno : EIO);
    return true;
  }
  ++names_read_;
  // The last name may end at the end of the list without its NUL.
  const size_t length = n > 0 && buffer_[n - 1] == '\0' ? static_cast<size_t>(n) - 1 : static_cast<size_t>(n);
  if (length == 0) {
    // names_read_ was already raised, so the message numbers the empty name itself, as in "list:3:
    // invalid zero-length file name".
    step.status = Status::failure(EINVAL, list_path_ + ":" + std::to_string(names_read_) +
                                              ": invalid zero-length file name");
    return true;
  }
  step.name.assign(buffer_, length);
  step.below = step.name;
  step.path = step.name;
  return true;
}

}  // namespace kestrino::cli
