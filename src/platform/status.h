#pragma once
// How the platform layer reports a failure: a small value holding the
// system's error number and a message the user can read. Functions of this
// layer return it (or fill one) instead of throwing, so that a caller sees
// in the signature that the call can fail.

#include <string>
#include <utility>

namespace kestrino {

class [[nodiscard]] Status {
 public:
  /// Success.
  Status() = default;

  /// A failure with `error_number` (an errno value, 0 when none applies)
  /// and the text a user reads, for example "cannot open folder 'x': No such file or directory".
  static Status failure(int error_number, std::string message) {
    Status s;
    s.failed_ = true;
    s.errno_ = error_number;
    s.message_ = std::move(message);
    return s;
  }

  /// A success that comes with something the user should hear of: the work
  /// was done, but not all of it as asked (a file saved whose folder could
  /// not be synced, so the rename may not survive a crash).
  static Status warning(int error_number, std::string message) {
    Status s;
    s.errno_ = error_number;
    s.message_ = std::move(message);
    return s;
  }

  bool ok() const { return !failed_; }
  /// A success that carries a message (see warning()).
  bool has_warning() const { return !failed_ && !message_.empty(); }
  explicit operator bool() const { return ok(); }
  int error_number() const { return errno_; }
  const std::string& message() const { return message_; }

 private:
  bool failed_ = false;
  int errno_ = 0;
  std::string message_;
};

}  // namespace kestrino
