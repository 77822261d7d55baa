#pragma once
// The one error type that file input and output raise: its text is what the
// user reads in the error box or on stderr.

#include <stdexcept>
#include <string>

#include "platform/status.h"

namespace kestrino {

class IoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// "<what> '<path>': <strerror(err)>", the form every I/O message takes.
std::string io_message(const std::string& what, const std::string& path, int err);

/// A failure with `err` and the message io_message() gives it.
inline Status io_failure(const std::string& what, const std::string& path, int err) {
  return Status::failure(err, io_message(what, path, err));
}

/// For the layers above that raise their file errors: throws IoError with
/// the status's message when it is a failure.
inline void throw_if_failed(const Status& status) {
  if (!status.ok()) throw IoError(status.message());
}

}  // namespace kestrino
