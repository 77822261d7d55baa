#pragma once
// The one error type that file input and output raise: its text is what the
// user reads in the error box or on stderr.

#include <stdexcept>
#include <string>

namespace kestrino {

class IoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// "<what> '<path>': <strerror(err)>", the form every I/O message takes.
std::string io_message(const std::string& what, const std::string& path, int err);

}  // namespace kestrino
